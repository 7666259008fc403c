#pragma once
// Monitors, their DPI, the display configuration (which names each monitor's
// model), and grabbing pixels from the screen.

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
// The monitor the window overlaps most; by `flags` when it overlaps none.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) noexcept;
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpi_x, UINT* dpi_y) noexcept;

// The display configuration. The records keep the Windows layout, so the
// win32 backend hands them to Windows as they are.
inline constexpr UINT32 QDC_ALL_PATHS = 0x00000001;
inline constexpr UINT32 QDC_ONLY_ACTIVE_PATHS = 0x00000002;

struct LUID {
    DWORD LowPart = 0;
    LONG HighPart = 0;
    friend constexpr bool operator==(const LUID&, const LUID&) = default;
};

struct DISPLAYCONFIG_RATIONAL {
    UINT32 Numerator = 0;
    UINT32 Denominator = 0;
};

struct DISPLAYCONFIG_PATH_SOURCE_INFO {
    LUID adapterId;
    UINT32 id = 0;
    UINT32 modeInfoIdx = 0;
    UINT32 statusFlags = 0;
};

struct DISPLAYCONFIG_PATH_TARGET_INFO {
    LUID adapterId;
    UINT32 id = 0;
    UINT32 modeInfoIdx = 0;
    UINT32 outputTechnology = 0;
    UINT32 rotation = 0;
    UINT32 scaling = 0;
    DISPLAYCONFIG_RATIONAL refreshRate;
    UINT32 scanLineOrdering = 0;
    BOOL targetAvailable = FALSE;
    UINT32 statusFlags = 0;
};

struct DISPLAYCONFIG_PATH_INFO {
    DISPLAYCONFIG_PATH_SOURCE_INFO sourceInfo;
    DISPLAYCONFIG_PATH_TARGET_INFO targetInfo;
    UINT32 flags = 0;
};
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72);

// A source, target or desktop-image mode; the capture code never reads the
// mode itself, so it stays bytes.
struct DISPLAYCONFIG_MODE_INFO {
    UINT32 infoType = 0;
    UINT32 id = 0;
    LUID adapterId;
    alignas(8) BYTE mode[48] = {};
};
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64);

inline constexpr UINT32 DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME = 1;
inline constexpr UINT32 DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME = 2;

struct DISPLAYCONFIG_DEVICE_INFO_HEADER {
    UINT32 type = 0;
    UINT32 size = 0;
    LUID adapterId;
    UINT32 id = 0;
};

struct DISPLAYCONFIG_SOURCE_DEVICE_NAME {
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    WCHAR viewGdiDeviceName[32] = {};  // the monitor's szDevice, e.g. \\.\DISPLAY1
};
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84);

struct DISPLAYCONFIG_TARGET_DEVICE_NAME {
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    UINT32 flags = 0;
    UINT32 outputTechnology = 0;
    USHORT edidManufactureId = 0;
    USHORT edidProductCodeId = 0;
    UINT32 connectorInstance = 0;
    WCHAR monitorFriendlyDeviceName[64] = {};  // the monitor model, as Windows shows it
    WCHAR monitorDevicePath[128] = {};
};
static_assert(sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME) == 420);

// These three answer an error value (ERROR_SUCCESS on success) instead of
// setting the last error.
LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) noexcept;
// *path_count and *mode_count: the array lengths in, the entries written out.
LONG QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32* mode_count,
                        DISPLAYCONFIG_MODE_INFO* modes, void* current_topology) noexcept;
// `request` starts a DISPLAYCONFIG_SOURCE_DEVICE_NAME or _TARGET_DEVICE_NAME
// whose header names the type, the record's size, the adapter and the id.
LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) noexcept;

// Copies the screen's pixels in `area` (screen pixels) into `bgra`: 4 bytes
// per pixel in the order blue, green, red, alpha, rows top to bottom. Answers
// FALSE (and leaves `bgra` empty) when the area is empty or the copy fails.
BOOL grab_screen_area(const RECT& area, std::vector<BYTE>& bgra) noexcept;

}  // namespace pavix::win32
