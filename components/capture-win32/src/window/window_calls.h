#pragma once
// Small Windows calls shared by the window queries: texts in UTF-16, the
// process of a window, the cloak test and the root of a window.

#include <optional>
#include <string>
#include <string_view>

#include "pavix/platform/win32/types.h"

namespace pavix::capture_win32 {

// The first `units` units of a buffer, decoded with U+FFFD for unpaired surrogates.
[[nodiscard]] std::string from_utf16(const char16_t* units, std::size_t count);
// Up to the first NUL of a fixed buffer.
[[nodiscard]] std::string from_utf16_until_nul(const char16_t* units, std::size_t capacity);
[[nodiscard]] std::u16string to_utf16(std::string_view text);
// GetWindowTextW into 512 units; a negative count counts as 0.
[[nodiscard]] std::string window_title(win32::HWND window);
[[nodiscard]] bool is_blank(std::string_view text) noexcept;

// GetWindowThreadProcessId's process id; 0 when it cannot be read.
[[nodiscard]] win32::DWORD window_pid(win32::HWND window);
// DWMWA_CLOAKED; a failed query counts as not cloaked.
[[nodiscard]] bool is_cloaked(win32::HWND window);
// GetAncestor(GA_ROOT), or the window itself when that gives none.
[[nodiscard]] win32::HWND root_of(win32::HWND window);

}  // namespace pavix::capture_win32
