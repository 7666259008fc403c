#pragma once
// The process environment as the application reads it: through the platform
// facade, so that tests give each variable its value.

#include <optional>
#include <string>
#include <string_view>

namespace pavix::app {

// The variable's value when it is set and valid Unicode; nothing otherwise.
[[nodiscard]] std::optional<std::string> environment_text(std::string_view name);

}  // namespace pavix::app
