#include "window/window_calls.h"

#include <algorithm>

#include "pavix/base/utf.h"
#include "pavix/base/white_space.h"
#include "pavix/capture-win32/window.h"
#include "pavix/platform/win32/window_queries.h"

namespace pavix::capture_win32 {

std::string from_utf16(const char16_t* units, std::size_t count) {
    return base::utf16_to_utf8_lossy(std::u16string_view(units, count));
}

std::string from_utf16_until_nul(const char16_t* units, std::size_t capacity) {
    const auto* end = std::find(units, units + capacity, u'\0');
    return from_utf16(units, static_cast<std::size_t>(end - units));
}

std::u16string to_utf16(std::string_view text) { return base::utf8_to_utf16(text); }

std::string window_title(win32::HWND window) {
    char16_t buffer[512] = {};
    const int n = win32::GetWindowTextW(window, buffer, 512);
    return from_utf16(buffer, static_cast<std::size_t>(std::clamp(n, 0, 512)));
}

std::optional<std::string> window_class_name(win32::HWND window) {
    char16_t buffer[256] = {};
    const int n = win32::GetClassNameW(window, buffer, 256);
    if (n <= 0) return std::nullopt;
    return from_utf16(buffer, static_cast<std::size_t>(std::min(n, 256)));
}

win32::DWORD window_pid(win32::HWND window) {
    win32::DWORD pid = 0;
    win32::GetWindowThreadProcessId(window, &pid);
    return pid;
}

bool is_cloaked(win32::HWND window) {
    win32::DWORD cloaked = 0;
    return win32::DwmGetWindowAttribute(window, win32::DWMWA_CLOAKED, &cloaked, sizeof cloaked) == win32::S_OK &&
           cloaked != 0;
}

win32::HWND root_of(win32::HWND window) {
    const win32::HWND root = win32::GetAncestor(window, win32::GA_ROOT);
    return root ? root : window;
}

bool is_blank(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = base::decode_utf8(text, pos);
        if (!c || !base::is_white_space(*c)) return false;
    }
    return true;
}

}  // namespace pavix::capture_win32
