// Raw Input, HID parsing and pointer devices.

#include <algorithm>
#include <vector>

#include "real.h"

namespace pavix::win32 {

static_assert(sizeof(::RAWINPUTHEADER) == sizeof(RAWINPUTHEADER));
static_assert(sizeof(::RAWMOUSE) == sizeof(RAWMOUSE));
static_assert(offsetof(::RAWMOUSE, usButtonFlags) == offsetof(RAWMOUSE, usButtonFlags));
static_assert(offsetof(::RAWMOUSE, lLastX) == offsetof(RAWMOUSE, lLastX));
static_assert(sizeof(::RAWKEYBOARD) == sizeof(RAWKEYBOARD));
static_assert(offsetof(::RAWKEYBOARD, VKey) == offsetof(RAWKEYBOARD, VKey));
static_assert(sizeof(::RAWINPUT) == sizeof(RAWINPUT));
static_assert(offsetof(::RAWINPUT, data) == offsetof(RAWINPUT, data));

namespace {

::RAWINPUTDEVICE to_real(const RAWINPUTDEVICE& d) {
    return ::RAWINPUTDEVICE{d.usUsagePage, d.usUsage, d.dwFlags, real::hwnd(d.hwndTarget)};
}

::PHIDP_PREPARSED_DATA preparsed(PHIDP_PREPARSED_DATA p) {
    return reinterpret_cast<::PHIDP_PREPARSED_DATA>(const_cast<HIDP_PREPARSED_DATA*>(p));
}

::HIDP_REPORT_TYPE report_type(HIDP_REPORT_TYPE t) { return static_cast<::HIDP_REPORT_TYPE>(static_cast<int>(t)); }

template <class Ours, class Real>
void copy_common(Ours& o, const Real& r) {
    o.UsagePage = r.UsagePage;
    o.ReportID = r.ReportID;
    o.IsAlias = r.IsAlias;
    o.LinkCollection = r.LinkCollection;
    o.LinkUsage = r.LinkUsage;
    o.LinkUsagePage = r.LinkUsagePage;
    o.IsRange = r.IsRange;
    o.IsAbsolute = r.IsAbsolute;
    if (r.IsRange) {
        o.Range = {r.Range.UsageMin, r.Range.UsageMax, r.Range.DataIndexMin, r.Range.DataIndexMax};
    } else {
        o.NotRange = {r.NotRange.Usage, r.NotRange.DataIndex};
    }
}

}  // namespace

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT entry_size) noexcept {
    if (!devices || entry_size != sizeof(RAWINPUTDEVICE)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<::RAWINPUTDEVICE> list;
    for (UINT i = 0; i < count; ++i) list.push_back(to_real(devices[i]));
    return ::RegisterRawInputDevices(list.data(), count, sizeof(::RAWINPUTDEVICE));
}

UINT GetRegisteredRawInputDevices(RAWINPUTDEVICE* devices, UINT* count, UINT entry_size) noexcept {
    if (!count || entry_size != sizeof(RAWINPUTDEVICE)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return UINT(-1);
    }
    std::vector<::RAWINPUTDEVICE> list(devices ? *count : 0);
    ::UINT n = *count;
    const ::UINT answer = ::GetRegisteredRawInputDevices(devices ? list.data() : nullptr, &n, sizeof(::RAWINPUTDEVICE));
    *count = n;
    if (devices && answer != UINT(-1))
        for (::UINT i = 0; i < answer && i < list.size(); ++i)
            devices[i] = {list[i].usUsagePage, list[i].usUsage, list[i].dwFlags, real::hwnd(list[i].hwndTarget)};
    return answer;
}

UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT header_size) noexcept {
    // The records have the Windows layout (checked above): the bytes pass through.
    return ::GetRawInputData(real::to<::HRAWINPUT>(input), command, data, size, header_size);
}

UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, void* data, UINT* size) noexcept {
    return ::GetRawInputDeviceInfoW(real::handle(device), command, data, size);
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps) noexcept {
    ::HIDP_CAPS r{};
    const NTSTATUS status = ::HidP_GetCaps(preparsed(data), &r);
    if (caps && status == HIDP_STATUS_SUCCESS) {
        *caps = HIDP_CAPS{};
        caps->Usage = r.Usage;
        caps->UsagePage = r.UsagePage;
        caps->InputReportByteLength = r.InputReportByteLength;
        caps->OutputReportByteLength = r.OutputReportByteLength;
        caps->FeatureReportByteLength = r.FeatureReportByteLength;
        caps->NumberLinkCollectionNodes = r.NumberLinkCollectionNodes;
        caps->NumberInputButtonCaps = r.NumberInputButtonCaps;
        caps->NumberInputValueCaps = r.NumberInputValueCaps;
        caps->NumberInputDataIndices = r.NumberInputDataIndices;
    }
    return status;
}

NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* length,
                           PHIDP_PREPARSED_DATA data) noexcept {
    if (!length) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    std::vector<::HIDP_VALUE_CAPS> r(*length);
    ::USHORT n = *length;
    const NTSTATUS status = ::HidP_GetValueCaps(report_type(type), r.data(), &n, preparsed(data));
    const auto written = std::min<std::size_t>(n, r.size());
    for (std::size_t i = 0; caps && i < written; ++i) {
        HIDP_VALUE_CAPS& o = caps[i];
        o = HIDP_VALUE_CAPS{};
        copy_common(o, r[i]);
        o.HasNull = r[i].HasNull;
        o.BitSize = r[i].BitSize;
        o.ReportCount = r[i].ReportCount;
        o.LogicalMin = r[i].LogicalMin;
        o.LogicalMax = r[i].LogicalMax;
        o.PhysicalMin = r[i].PhysicalMin;
        o.PhysicalMax = r[i].PhysicalMax;
    }
    *length = static_cast<USHORT>(written);
    return status;
}

NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, USHORT* length,
                            PHIDP_PREPARSED_DATA data) noexcept {
    if (!length) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    std::vector<::HIDP_BUTTON_CAPS> r(*length);
    ::USHORT n = *length;
    const NTSTATUS status = ::HidP_GetButtonCaps(report_type(type), r.data(), &n, preparsed(data));
    const auto written = std::min<std::size_t>(n, r.size());
    for (std::size_t i = 0; caps && i < written; ++i) {
        caps[i] = HIDP_BUTTON_CAPS{};
        copy_common(caps[i], r[i]);
    }
    *length = static_cast<USHORT>(written);
    return status;
}

NTSTATUS HidP_GetUsageValue(HIDP_REPORT_TYPE type, USAGE usage_page, USHORT link_collection, USAGE usage, ULONG* value,
                            PHIDP_PREPARSED_DATA data, const CHAR* report, ULONG report_length) noexcept {
    ::ULONG v = 0;
    const NTSTATUS status = ::HidP_GetUsageValue(report_type(type), usage_page, link_collection, usage, &v,
                                                 preparsed(data), const_cast<CHAR*>(report), report_length);
    if (value) *value = v;
    return status;
}

NTSTATUS HidP_GetUsages(HIDP_REPORT_TYPE type, USAGE usage_page, USHORT link_collection, USAGE* usages, ULONG* length,
                        PHIDP_PREPARSED_DATA data, const CHAR* report, ULONG report_length) noexcept {
    ::ULONG n = length ? *length : 0;
    const NTSTATUS status = ::HidP_GetUsages(report_type(type), usage_page, link_collection, usages, &n,
                                             preparsed(data), const_cast<CHAR*>(report), report_length);
    if (length) *length = n;
    return status;
}

BOOL GetPointerDevice(HANDLE device, POINTER_DEVICE_INFO* info) noexcept {
    ::POINTER_DEVICE_INFO r{};
    if (!info || !::GetPointerDevice(real::handle(device), &r)) return FALSE;
    *info = POINTER_DEVICE_INFO{};
    info->displayOrientation = r.displayOrientation;
    info->device = real::handle(r.device);
    info->pointerDeviceType = static_cast<DWORD>(r.pointerDeviceType);
    info->monitor = real::from<HMONITOR>(r.monitor);
    info->startingCursorId = r.startingCursorId;
    info->maxActiveContacts = r.maxActiveContacts;
    return TRUE;
}

BOOL GetPointerDeviceRects(HANDLE device, RECT* device_rect, RECT* display_rect) noexcept {
    ::RECT a{}, b{};
    if (!device_rect || !display_rect || !::GetPointerDeviceRects(real::handle(device), &a, &b)) return FALSE;
    *device_rect = real::rect(a);
    *display_rect = real::rect(b);
    return TRUE;
}

}  // namespace pavix::win32
