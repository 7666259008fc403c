#pragma once
// Start with Windows: older copies kept it as the Run value "Zuvrak Pavix";
// now the framework's start-at-login plugin keeps it.

#include "pavix/framework/app.h"

namespace pavix::app {

inline constexpr std::string_view kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view kOldRunValue = "Zuvrak Pavix";

// For a copy that is not packaged: when the old Run value is there, deletes
// it and switches start at login on through the plugin, logging what
// happened. A missing key or value does nothing and logs nothing.
void move_old_start_with_windows_entry(framework::App& app);

}  // namespace pavix::app
