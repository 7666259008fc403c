#pragma once
// System-wide hotkeys (RegisterHotKey): a combination of modifiers and one
// virtual key that reaches the registering thread whichever program has the
// keyboard focus. A press posts WM_HOTKEY (wParam: the registration's id,
// lParam: the modifiers in the low and the virtual key in the high word) to
// the registering window, or to the registering thread when no window was
// given. Releases are not reported.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

inline constexpr UINT WM_HOTKEY = 0x0312;

inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;
// Holding the combination down gives one WM_HOTKEY, not one per key repeat.
inline constexpr UINT MOD_NOREPEAT = 0x4000;

inline constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
inline constexpr DWORD ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
inline constexpr DWORD ERROR_HOTKEY_NOT_REGISTERED = 1419;

// Registers the combination for `hwnd` (a window of the calling thread) or,
// with a null window, for the calling thread; application ids are
// 0x0000..0xBFFF. Fails with ERROR_HOTKEY_ALREADY_REGISTERED when any thread
// of any program holds the combination, ERROR_WINDOW_OF_OTHER_THREAD for a
// window of another thread. A registration goes with its window or thread.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtual_key) noexcept;
// Fails with ERROR_HOTKEY_NOT_REGISTERED when the window (or, with a null
// window, the calling thread) registered nothing under that id.
BOOL UnregisterHotKey(HWND hwnd, int id) noexcept;

}  // namespace pavix::win32
