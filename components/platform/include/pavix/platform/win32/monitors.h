#pragma once
// Monitors, their DPI, and grabbing pixels from the screen.

#include <vector>

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;

enum MONITOR_DPI_TYPE : int { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2 };

struct MONITORINFOEXW {
    DWORD cbSize = sizeof(MONITORINFOEXW);
    RECT rcMonitor{};
    RECT rcWork{};
    DWORD dwFlags = 0;
    WCHAR szDevice[32] = {};
};

using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, RECT* rect, LPARAM lParam);

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM lParam) noexcept;
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW* info) noexcept;
HMONITOR MonitorFromPoint(POINT point, DWORD flags) noexcept;
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpi_x, UINT* dpi_y) noexcept;

// Copies the screen's pixels in `area` (screen pixels) into `bgra`: 4 bytes
// per pixel in the order blue, green, red, alpha, rows top to bottom. Answers
// FALSE (and leaves `bgra` empty) when the area is empty or the copy fails.
BOOL grab_screen_area(const RECT& area, std::vector<BYTE>& bgra) noexcept;

}  // namespace pavix::win32
