#pragma once
// Window classes, windows of our own, and the message queue of a thread:
// posting, waiting for and dispatching messages.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSEXW {
    UINT cbSize = sizeof(WNDCLASSEXW);
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance{};
    HICON hIcon{};
    HCURSOR hCursor{};
    HBRUSH hbrBackground{};
    LPCWSTR lpszMenuName = nullptr;
    LPCWSTR lpszClassName = nullptr;
    HICON hIconSm{};
};

struct MSG {
    HWND hwnd{};
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt{};
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_INPUT = 0x00FF;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_XBUTTONDOWN = 0x020B;
inline constexpr UINT WM_XBUTTONUP = 0x020C;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// The parent of a message-only window: (HWND)-3.
inline constexpr HWND HWND_MESSAGE{static_cast<std::uint64_t>(-3)};

// WM_NCHITTEST answers.
inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTMINBUTTON = 8;
inline constexpr LRESULT HTMAXBUTTON = 9;
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTCLOSE = 20;
inline constexpr LRESULT HTHELP = 21;

inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
inline constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;
inline constexpr UINT SMTO_ERRORONEXIT = 0x0020;

[[nodiscard]] constexpr WORD LOWORD(std::uint64_t v) noexcept { return static_cast<WORD>(v & 0xFFFF); }
[[nodiscard]] constexpr WORD HIWORD(std::uint64_t v) noexcept { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// GET_X_LPARAM / GET_Y_LPARAM: the signed low and high words.
[[nodiscard]] constexpr int GET_X_LPARAM(std::uint64_t v) noexcept { return static_cast<short>(LOWORD(v)); }
[[nodiscard]] constexpr int GET_Y_LPARAM(std::uint64_t v) noexcept { return static_cast<short>(HIWORD(v)); }
[[nodiscard]] constexpr LPARAM MAKELPARAM(WORD low, WORD high) noexcept {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// The executable's module for a null name.
HMODULE GetModuleHandleW(LPCWSTR module_name) noexcept;

// Registers a class for this process. Answers 0 and sets the last error
// ERROR_CLASS_ALREADY_EXISTS when the name is taken.
ATOM RegisterClassExW(const WNDCLASSEXW* window_class) noexcept;

// Creates a window owned by the calling thread; HWND_MESSAGE as parent makes a
// message-only window, which receives messages but is never shown or listed.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) noexcept;
// Only the thread that created the window may destroy it.
BOOL DestroyWindow(HWND hwnd) noexcept;

// Placing a window: where it goes in the z-order (a window to go below, or
// one of the HWND_ values), its position and size (of the parent's client
// area for a child), and whether it is shown.
inline constexpr HWND HWND_TOP{0};
inline constexpr HWND HWND_BOTTOM{1};
inline constexpr HWND HWND_TOPMOST{static_cast<std::uint64_t>(-1)};
inline constexpr HWND HWND_NOTOPMOST{static_cast<std::uint64_t>(-2)};

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags) noexcept;
// Brings the window's thread to the foreground and activates the window.
BOOL SetForegroundWindow(HWND hwnd) noexcept;

// A brush of one colour (COLORREF: 0x00BBGGRR): as a class's background it
// paints the class's windows in that colour.
using COLORREF = DWORD;
[[nodiscard]] constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) noexcept {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
HBRUSH CreateSolidBrush(COLORREF colour) noexcept;
BOOL DeleteObject(HBRUSH brush) noexcept;
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// Waits for the next message of the calling thread (hook and WinEvent
// callbacks of this thread run inside the wait). Answers 0 for WM_QUIT, -1 on
// failure, a positive value otherwise.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) noexcept;
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) noexcept;
LRESULT DispatchMessageW(const MSG* msg) noexcept;
BOOL TranslateMessage(const MSG* msg) noexcept;
// Fails with ERROR_INVALID_THREAD_ID when the thread has no message queue.
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
void PostQuitMessage(int exit_code) noexcept;
// The time (the 32-bit tick, as a LONG) and cursor position (x in the low,
// y in the high signed word) of the message last taken by this thread.
LONG GetMessageTime() noexcept;
DWORD GetMessagePos() noexcept;

// Sends and waits at most `timeout_ms`. Answers 0 on failure or time-out
// (the last error tells which: ERROR_TIMEOUT for a time-out or a hung
// target with SMTO_ABORTIFHUNG), non-zero with the answer in *result.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout_ms,
                            DWORD_PTR* result) noexcept;

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;
inline constexpr int IDOK = 1;
// Shows a modal message box and returns the button the user chose.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) noexcept;

}  // namespace pavix::win32
