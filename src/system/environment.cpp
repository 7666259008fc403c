#include "system/environment.h"

#include "pavix/base/utf.h"
#include "pavix/platform/win32.h"

namespace pavix::app {

std::optional<std::string> environment_text(std::string_view name) {
    auto value = win32::environment_variable(base::utf8_to_utf16(name));
    if (!value) return std::nullopt;
    return base::utf16_to_utf8(*value);
}

}  // namespace pavix::app
