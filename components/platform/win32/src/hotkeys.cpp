// System-wide hotkeys.

#include "real.h"

namespace pavix::win32 {

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtual_key) noexcept {
    return ::RegisterHotKey(real::hwnd(hwnd), id, modifiers, virtual_key);
}

BOOL UnregisterHotKey(HWND hwnd, int id) noexcept { return ::UnregisterHotKey(real::hwnd(hwnd), id); }

}  // namespace pavix::win32
