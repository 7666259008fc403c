#pragma once
// Questions about windows: which one is at a point, their relations, styles,
// texts, geometry, DWM attributes, DPI conversion, GUI-thread state and
// system metrics.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_ID = -12;

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

inline constexpr UINT CWP_ALL = 0x0000;
inline constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
inline constexpr UINT CWP_SKIPDISABLED = 0x0002;
inline constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;

inline constexpr DWORD DWMWA_EXTENDED_FRAME_BOUNDS = 9;
inline constexpr DWORD DWMWA_CLOAKED = 14;

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_SWAPBUTTON = 23;
// The rectangle around a first click that a second click must hit to make a
// double click (the sim: 4 x 4).
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;

struct GUITHREADINFO {
    DWORD cbSize = sizeof(GUITHREADINFO);
    DWORD flags = 0;
    HWND hwndActive{};
    HWND hwndFocus{};
    HWND hwndCapture{};
    HWND hwndMenuOwner{};
    HWND hwndMoveSize{};
    HWND hwndCaret{};
    RECT rcCaret{};
};

using WNDENUMPROC = BOOL (*)(HWND hwnd, LPARAM lParam);

HWND WindowFromPoint(POINT point) noexcept;
HWND ChildWindowFromPointEx(HWND parent, POINT client_point, UINT flags) noexcept;
BOOL ScreenToClient(HWND hwnd, POINT* point) noexcept;
HWND GetAncestor(HWND hwnd, UINT flags) noexcept;
HWND GetWindow(HWND hwnd, UINT command) noexcept;
HWND GetDesktopWindow() noexcept;
HWND GetForegroundWindow() noexcept;
// Both copy at most max_count - 1 units and a terminating NUL and answer the
// units copied (0 on failure).
int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) noexcept;
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) noexcept;
int GetWindowTextLengthW(HWND hwnd) noexcept;
BOOL IsWindow(HWND hwnd) noexcept;
BOOL IsWindowVisible(HWND hwnd) noexcept;
BOOL IsIconic(HWND hwnd) noexcept;
BOOL IsZoomed(HWND hwnd) noexcept;
BOOL IsWindowEnabled(HWND hwnd) noexcept;
BOOL GetWindowRect(HWND hwnd, RECT* rect) noexcept;
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) noexcept;
int GetDlgCtrlID(HWND hwnd) noexcept;
// Answers the thread id and, when pid is given, the process id; 0 for no window.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid) noexcept;
BOOL GetGUIThreadInfo(DWORD thread_id, GUITHREADINFO* info) noexcept;
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) noexcept;
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) noexcept;
HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) noexcept;
HRESULT DwmGetWindowAttribute(HWND hwnd, DWORD attribute, void* value, DWORD size) noexcept;
BOOL PhysicalToLogicalPointForPerMonitorDPI(HWND hwnd, POINT* point) noexcept;
int GetSystemMetrics(int index) noexcept;
BOOL GetCursorPos(POINT* point) noexcept;

// The longest time between the clicks of a double click, in ms (the sim: 500).
UINT GetDoubleClickTime() noexcept;

}  // namespace pavix::win32
