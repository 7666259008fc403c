// Helpers over the facade that both backends share.

#include "pavix/platform/win32/environment.h"

#include <vector>

namespace pavix::win32 {

std::optional<std::u16string> environment_variable(std::u16string_view name) {
    const std::u16string key(name);
    std::vector<char16_t> buffer(256);
    // The value may change between the calls; ask again until it fits.
    for (int attempt = 0; attempt < 8; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::u16string();
        }
        if (n < buffer.size()) return std::u16string(buffer.data(), n);
        buffer.resize(n);
    }
    return std::nullopt;
}

}  // namespace pavix::win32
