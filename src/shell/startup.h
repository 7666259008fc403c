#pragma once
// Start with Windows. A packaged copy has a startup task that Windows keeps
// ("ZuvrakPavixStartup"), which the two startup-task commands report and
// change; any other copy answers null there, and the page then uses the
// framework's start-at-login plugin. Older copies kept the setting as the
// Run value "Zuvrak Pavix", which setup moves to the plugin.

#include <string_view>

#include "pavix/framework/app.h"
#include "pavix/framework/invoke.h"
#include "pavix/platform/win32/runtime.h"

namespace pavix::app {

inline constexpr std::string_view kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view kOldRunValue = "Zuvrak Pavix";

// For a copy that is not packaged: when the old Run value is there, deletes
// it and switches start at login on through the plugin, logging what
// happened. A missing key or value does nothing and logs nothing.
void move_old_start_with_windows_entry(framework::App& app);

// The reply for a state of the startup task: "disabled", "disabledByUser",
// "enabled", "disabledByPolicy", "enabledByPolicy"; "disabled" for a value
// Windows may add later.
[[nodiscard]] std::string_view startup_task_state_name(win32::runtime::StartupTaskState state);

// Command bodies, on the asynchronous runtime. Each answers the task's state
// name, or null when there is no task or a Windows call fails; never an error.
// `startup_task_set` {enabled} answers the state Windows reports after the
// request, which need not be the one asked for.
void startup_task_state(framework::Invoke& call);
void startup_task_set(framework::Invoke& call);

}  // namespace pavix::app
