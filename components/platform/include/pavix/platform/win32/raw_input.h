#pragma once
// Raw Input, HID report parsing and pointer-device geometry.
//
// RAWINPUTHEADER, RAWMOUSE, RAWKEYBOARD, RAWHID and RAWINPUT have the exact
// 64-bit Windows layout: callers read GetRawInputData's bytes through them
// and find HID reports 32 bytes into an input. The preparsed data of a HID
// device is opaque: only the HidP_ functions read it.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

struct RAWINPUTDEVICE {
    USHORT usUsagePage = 0;
    USHORT usUsage = 0;
    DWORD dwFlags = 0;
    HWND hwndTarget{};
};

struct RAWINPUTHEADER {
    DWORD dwType = 0;
    DWORD dwSize = 0;
    HANDLE hDevice{};
    WPARAM wParam = 0;
};

struct RAWMOUSE {
    USHORT usFlags = 0;
    USHORT reserved_ = 0;  // alignment of the button union on Windows
    USHORT usButtonFlags = 0;
    USHORT usButtonData = 0;
    ULONG ulRawButtons = 0;
    LONG lLastX = 0;
    LONG lLastY = 0;
    ULONG ulExtraInformation = 0;
};

struct RAWKEYBOARD {
    USHORT MakeCode = 0;
    USHORT Flags = 0;
    USHORT Reserved = 0;
    USHORT VKey = 0;
    UINT Message = 0;
    ULONG ExtraInformation = 0;
};

struct RAWHID {
    DWORD dwSizeHid = 0;
    DWORD dwCount = 0;
    BYTE bRawData[1] = {};
};

struct RAWINPUT {
    RAWINPUTHEADER header;
    union Data {
        RAWMOUSE mouse;
        RAWKEYBOARD keyboard;
        RAWHID hid;
        Data() : mouse() {}
    } data;
};

static_assert(sizeof(RAWINPUTDEVICE) == 16);
static_assert(sizeof(RAWINPUTHEADER) == 24);
static_assert(sizeof(RAWMOUSE) == 24);
static_assert(sizeof(RAWKEYBOARD) == 16);
static_assert(sizeof(RAWINPUT) == 48);
static_assert(offsetof(RAWINPUT, data) + offsetof(RAWHID, bRawData) == 32);

inline constexpr DWORD RIM_TYPEMOUSE = 0;
inline constexpr DWORD RIM_TYPEKEYBOARD = 1;
inline constexpr DWORD RIM_TYPEHID = 2;
inline constexpr WPARAM RIM_INPUT = 0;
inline constexpr WPARAM RIM_INPUTSINK = 1;
inline constexpr UINT RID_INPUT = 0x10000003;
inline constexpr UINT RID_HEADER = 0x10000005;
inline constexpr UINT RIDI_PREPARSEDDATA = 0x20000005;
inline constexpr UINT RIDI_DEVICENAME = 0x20000007;

inline constexpr DWORD RIDEV_REMOVE = 0x00000001;
inline constexpr DWORD RIDEV_EXCLUDE = 0x00000010;
inline constexpr DWORD RIDEV_PAGEONLY = 0x00000020;
inline constexpr DWORD RIDEV_NOLEGACY = 0x00000030;
inline constexpr DWORD RIDEV_INPUTSINK = 0x00000100;
inline constexpr DWORD RIDEV_DEVNOTIFY = 0x00002000;

inline constexpr USHORT MOUSE_MOVE_RELATIVE = 0x00;
inline constexpr USHORT MOUSE_MOVE_ABSOLUTE = 0x01;
inline constexpr USHORT RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
inline constexpr USHORT RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
inline constexpr USHORT RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
inline constexpr USHORT RI_MOUSE_RIGHT_BUTTON_UP = 0x0008;
inline constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
inline constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020;
inline constexpr USHORT RI_MOUSE_WHEEL = 0x0400;

inline constexpr USHORT RI_KEY_MAKE = 0;
inline constexpr USHORT RI_KEY_BREAK = 1;
inline constexpr USHORT RI_KEY_E0 = 2;
inline constexpr USHORT RI_KEY_E1 = 4;

// Registers (or with RIDEV_REMOVE and no target, removes) the process's
// interest in devices by usage page and usage; all entries or none.
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT entry_size) noexcept;
// With a null list answers 0 and the count in *count. Answers (UINT)-1 with
// ERROR_INSUFFICIENT_BUFFER (and the needed count) when the list is short.
UINT GetRegisteredRawInputDevices(RAWINPUTDEVICE* devices, UINT* count, UINT entry_size) noexcept;
// RID_HEADER or RID_INPUT. With null data answers 0 and the size in *size;
// otherwise the bytes copied, or (UINT)-1 when *size is too small.
UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT header_size) noexcept;
// RIDI_PREPARSEDDATA (bytes) or RIDI_DEVICENAME (UTF-16 units). Null data
// answers 0 and the size; a short buffer answers (UINT)-1 and the size.
UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, void* data, UINT* size) noexcept;

// HID parsing.
struct HIDP_PREPARSED_DATA;  // opaque
using PHIDP_PREPARSED_DATA = const HIDP_PREPARSED_DATA*;

enum HIDP_REPORT_TYPE : int { HidP_Input = 0, HidP_Output = 1, HidP_Feature = 2 };

inline constexpr NTSTATUS HIDP_STATUS_SUCCESS = 0x00110000;
inline constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = static_cast<NTSTATUS>(0xC0110001);
inline constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_TYPE = static_cast<NTSTATUS>(0xC0110002);
inline constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_LENGTH = static_cast<NTSTATUS>(0xC0110003);
inline constexpr NTSTATUS HIDP_STATUS_USAGE_NOT_FOUND = static_cast<NTSTATUS>(0xC0110004);
inline constexpr NTSTATUS HIDP_STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0110007);
inline constexpr NTSTATUS HIDP_STATUS_INCOMPATIBLE_REPORT_ID = static_cast<NTSTATUS>(0xC011000A);

struct HIDP_CAPS {
    USAGE Usage = 0;
    USAGE UsagePage = 0;
    USHORT InputReportByteLength = 0;
    USHORT OutputReportByteLength = 0;
    USHORT FeatureReportByteLength = 0;
    USHORT NumberLinkCollectionNodes = 0;
    USHORT NumberInputButtonCaps = 0;
    USHORT NumberInputValueCaps = 0;
    USHORT NumberInputDataIndices = 0;
};

struct HIDP_RANGE {
    USAGE UsageMin = 0;
    USAGE UsageMax = 0;
    USHORT DataIndexMin = 0;
    USHORT DataIndexMax = 0;
};

struct HIDP_NOT_RANGE {
    USAGE Usage = 0;
    USHORT DataIndex = 0;
};

struct HIDP_VALUE_CAPS {
    USAGE UsagePage = 0;
    UCHAR ReportID = 0;
    BOOLEAN IsAlias = 0;
    USHORT LinkCollection = 0;
    USAGE LinkUsage = 0;
    USAGE LinkUsagePage = 0;
    BOOLEAN IsRange = 0;
    BOOLEAN IsAbsolute = 0;
    BOOLEAN HasNull = 0;
    USHORT BitSize = 0;
    USHORT ReportCount = 0;
    LONG LogicalMin = 0;
    LONG LogicalMax = 0;
    LONG PhysicalMin = 0;
    LONG PhysicalMax = 0;
    HIDP_RANGE Range;         // when IsRange
    HIDP_NOT_RANGE NotRange;  // otherwise
};

struct HIDP_BUTTON_CAPS {
    USAGE UsagePage = 0;
    UCHAR ReportID = 0;
    BOOLEAN IsAlias = 0;
    USHORT LinkCollection = 0;
    USAGE LinkUsage = 0;
    USAGE LinkUsagePage = 0;
    BOOLEAN IsRange = 0;
    BOOLEAN IsAbsolute = 0;
    HIDP_RANGE Range;
    HIDP_NOT_RANGE NotRange;
};

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsed, HIDP_CAPS* caps) noexcept;
// *length: entries available in, entries written out.
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* length,
                           PHIDP_PREPARSED_DATA preparsed) noexcept;
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, USHORT* length,
                            PHIDP_PREPARSED_DATA preparsed) noexcept;
// The raw bits of one value (not sign-extended).
NTSTATUS HidP_GetUsageValue(HIDP_REPORT_TYPE type, USAGE usage_page, USHORT link_collection, USAGE usage, ULONG* value,
                            PHIDP_PREPARSED_DATA preparsed, const CHAR* report, ULONG report_length) noexcept;
// The buttons of a usage page that are on; *length: room in, usages out.
NTSTATUS HidP_GetUsages(HIDP_REPORT_TYPE type, USAGE usage_page, USHORT link_collection, USAGE* usages, ULONG* length,
                        PHIDP_PREPARSED_DATA preparsed, const CHAR* report, ULONG report_length) noexcept;

// Pointer devices (touch screens and pens).
inline constexpr DWORD POINTER_DEVICE_TYPE_INTEGRATED_PEN = 1;
inline constexpr DWORD POINTER_DEVICE_TYPE_EXTERNAL_PEN = 2;
inline constexpr DWORD POINTER_DEVICE_TYPE_TOUCH = 3;
inline constexpr DWORD POINTER_DEVICE_TYPE_TOUCH_PAD = 5;

inline constexpr DWORD DISPLAYCONFIG_ROTATION_IDENTITY = 1;
inline constexpr DWORD DISPLAYCONFIG_ROTATION_ROTATE90 = 2;
inline constexpr DWORD DISPLAYCONFIG_ROTATION_ROTATE180 = 3;
inline constexpr DWORD DISPLAYCONFIG_ROTATION_ROTATE270 = 4;

struct POINTER_DEVICE_INFO {
    DWORD displayOrientation = 0;  // a DISPLAYCONFIG_ROTATION value
    HANDLE device{};
    DWORD pointerDeviceType = 0;
    HMONITOR monitor{};
    ULONG startingCursorId = 0;
    USHORT maxActiveContacts = 0;
};

BOOL GetPointerDevice(HANDLE device, POINTER_DEVICE_INFO* info) noexcept;
// The device's own rectangle (in its units) and the screen rectangle it maps to.
BOOL GetPointerDeviceRects(HANDLE device, RECT* device_rect, RECT* display_rect) noexcept;

}  // namespace pavix::win32
