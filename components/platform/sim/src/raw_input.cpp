// Raw Input registrations and reads, HID parsing and pointer devices.

#include <algorithm>
#include <cstring>

#include "hid.h"
#include "state.h"

namespace pavix::win32 {

using sim::AxisDesc;
using sim::ContactCollectionDesc;
using sim::DigitizerDesc;
using sim::detail::current;

namespace {

constexpr UINT kFailed = static_cast<UINT>(-1);

const sim::detail::CollectionLayout* find_collection(const sim::detail::ReportLayout& layout, USHORT link) {
    for (const auto& c : layout.collections)
        if (link == 0 || c.link == link) return &c;
    return nullptr;
}

NTSTATUS check_report(const sim::detail::ReportLayout& layout, HIDP_REPORT_TYPE type, const CHAR* report,
                      ULONG length) {
    if (type != HidP_Input) return HIDP_STATUS_INVALID_REPORT_TYPE;
    if (!report || length != layout.report_length) return HIDP_STATUS_INVALID_REPORT_LENGTH;
    if (static_cast<BYTE>(report[0]) != sim::detail::kReportId) return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
    return HIDP_STATUS_SUCCESS;
}

ULONG read_bits(const CHAR* report, ULONG offset, const AxisDesc& axis) {
    std::uint64_t value = 0;
    const ULONG bytes = sim::detail::axis_bytes(axis);
    for (ULONG i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<BYTE>(report[offset + i])} << (8 * i);
    const unsigned bits = std::min<unsigned>(axis.bit_size, 32);
    if (bits < 32) value &= (std::uint64_t{1} << bits) - 1;
    return static_cast<ULONG>(value);
}

HIDP_VALUE_CAPS value_cap(USAGE page, USAGE usage, USHORT link, const AxisDesc& axis) {
    HIDP_VALUE_CAPS cap;
    cap.UsagePage = page;
    cap.ReportID = sim::detail::kReportId;
    cap.LinkCollection = link;
    cap.LinkUsage = 0x22;  // finger
    cap.LinkUsagePage = 0x0D;
    cap.IsAbsolute = 1;
    cap.BitSize = axis.bit_size;
    cap.ReportCount = 1;
    cap.LogicalMin = axis.logical_min;
    cap.LogicalMax = axis.logical_max;
    cap.IsRange = axis.as_range ? 1 : 0;
    if (axis.as_range) {
        cap.Range.UsageMin = static_cast<USAGE>(usage - 1);
        cap.Range.UsageMax = usage;
    } else {
        cap.NotRange.Usage = usage;
    }
    return cap;
}

}  // namespace

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT entry_size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("RegisterRawInputDevices")) {
        SetLastError(*e);
        return FALSE;
    }
    if (!devices || count == 0 || entry_size != sizeof(RAWINPUTDEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Windows checks every entry before it changes anything.
    for (UINT i = 0; i < count; ++i) {
        const RAWINPUTDEVICE& d = devices[i];
        const bool remove = (d.dwFlags & RIDEV_REMOVE) != 0;
        const sim::detail::Window* target = s->window(d.hwndTarget);
        const bool bad_target = d.hwndTarget && (!target || target->pid != s->own_pid);
        if ((remove && d.hwndTarget) || (!remove && (d.dwFlags & RIDEV_INPUTSINK) && !d.hwndTarget) || bad_target) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    for (UINT i = 0; i < count; ++i) {
        const RAWINPUTDEVICE& d = devices[i];
        std::erase_if(s->registrations, [&](const RAWINPUTDEVICE& r) {
            return r.usUsagePage == d.usUsagePage && r.usUsage == d.usUsage;
        });
        if (!(d.dwFlags & RIDEV_REMOVE)) s->registrations.push_back(d);
    }
    return TRUE;
}

UINT GetRegisteredRawInputDevices(RAWINPUTDEVICE* devices, UINT* count, UINT entry_size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetRegisteredRawInputDevices")) {
        SetLastError(*e);
        return kFailed;
    }
    if (!count || entry_size != sizeof(RAWINPUTDEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    const auto n = static_cast<UINT>(s->registrations.size());
    if (!devices) {
        *count = n;
        return 0;
    }
    if (*count < n) {
        *count = n;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return kFailed;
    }
    std::copy(s->registrations.begin(), s->registrations.end(), devices);
    return n;
}

UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT header_size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetRawInputData")) {
        SetLastError(*e);
        return kFailed;
    }
    if (!size || header_size != sizeof(RAWINPUTHEADER) || (command != RID_INPUT && command != RID_HEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    const auto it = s->raw_inputs.find(input.value);
    if (it == s->raw_inputs.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kFailed;
    }
    const auto needed = static_cast<UINT>(command == RID_HEADER ? sizeof(RAWINPUTHEADER) : it->second.size());
    if (!data) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return kFailed;
    }
    std::memcpy(data, it->second.data(), needed);
    return needed;
}

UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, void* data, UINT* size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetRawInputDeviceInfoW")) {
        SetLastError(*e);
        return kFailed;
    }
    const auto it = s->devices.find(device);
    if (!size || it == s->devices.end()) {
        SetLastError(!size ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return kFailed;
    }
    std::vector<BYTE> answer;
    UINT units = 0;
    if (command == RIDI_PREPARSEDDATA) {
        if (!it->second.digitizer || it->second.digitizer->preparsed_fails) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return kFailed;
        }
        answer = it->second.preparsed;
        units = static_cast<UINT>(answer.size());
    } else if (command == RIDI_DEVICENAME) {
        const std::u16string name = u"\\\\?\\SIM#DEVICE#" + sim::detail::wide(std::to_string(device.value)) + u'\0';
        answer.resize(name.size() * sizeof(char16_t));
        std::memcpy(answer.data(), name.data(), answer.size());
        units = static_cast<UINT>(name.size());
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    if (!data) {
        *size = units;
        return 0;
    }
    if (*size < units) {
        *size = units;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return kFailed;
    }
    std::memcpy(data, answer.data(), answer.size());
    return units;
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsed, HIDP_CAPS* caps) noexcept {
    auto s = current();
    {
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("HidP_GetCaps")) return static_cast<NTSTATUS>(*e);
    }
    const auto layout = sim::detail::decode_preparsed(preparsed);
    if (!layout || !caps) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *caps = HIDP_CAPS{};
    caps->Usage = layout->usage;
    caps->UsagePage = layout->usage_page;
    caps->InputReportByteLength = static_cast<USHORT>(layout->report_length);
    caps->NumberLinkCollectionNodes = static_cast<USHORT>(layout->collections.size() + 1);
    for (const auto& c : layout->collections) {
        caps->NumberInputValueCaps += c.desc.contact_id ? 3 : 2;
        caps->NumberInputButtonCaps += c.desc.tip_switch ? 1 : 0;
    }
    caps->NumberInputDataIndices = static_cast<USHORT>(caps->NumberInputValueCaps + caps->NumberInputButtonCaps);
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* length,
                           PHIDP_PREPARSED_DATA preparsed) noexcept {
    auto s = current();
    {
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("HidP_GetValueCaps")) return static_cast<NTSTATUS>(*e);
    }
    const auto layout = sim::detail::decode_preparsed(preparsed);
    if (!layout) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type != HidP_Input) return HIDP_STATUS_INVALID_REPORT_TYPE;
    std::vector<HIDP_VALUE_CAPS> all;
    for (const auto& c : layout->collections) {
        all.push_back(value_cap(0x01, 0x30, c.link, c.desc.x));
        all.push_back(value_cap(0x01, 0x31, c.link, c.desc.y));
        if (c.desc.contact_id) all.push_back(value_cap(0x0D, 0x51, c.link, AxisDesc{8, 0, 255, false}));
    }
    if (!length || !caps) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const auto n = std::min<std::size_t>(*length, all.size());
    std::copy_n(all.begin(), n, caps);
    *length = static_cast<USHORT>(n);
    return n < all.size() ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, USHORT* length,
                            PHIDP_PREPARSED_DATA preparsed) noexcept {
    auto s = current();
    {
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("HidP_GetButtonCaps")) return static_cast<NTSTATUS>(*e);
    }
    const auto layout = sim::detail::decode_preparsed(preparsed);
    if (!layout) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type != HidP_Input) return HIDP_STATUS_INVALID_REPORT_TYPE;
    std::vector<HIDP_BUTTON_CAPS> all;
    for (const auto& c : layout->collections) {
        if (!c.desc.tip_switch) continue;
        HIDP_BUTTON_CAPS cap;
        cap.UsagePage = 0x0D;
        cap.ReportID = sim::detail::kReportId;
        cap.LinkCollection = c.link;
        cap.LinkUsage = 0x22;
        cap.LinkUsagePage = 0x0D;
        cap.IsAbsolute = 1;
        cap.NotRange.Usage = 0x42;
        all.push_back(cap);
    }
    if (!length || !caps) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const auto n = std::min<std::size_t>(*length, all.size());
    std::copy_n(all.begin(), n, caps);
    *length = static_cast<USHORT>(n);
    return n < all.size() ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetUsageValue(HIDP_REPORT_TYPE type, USAGE usage_page, USHORT link_collection, USAGE usage, ULONG* value,
                            PHIDP_PREPARSED_DATA preparsed, const CHAR* report, ULONG report_length) noexcept {
    auto s = current();
    {
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("HidP_GetUsageValue")) return static_cast<NTSTATUS>(*e);
    }
    const auto layout = sim::detail::decode_preparsed(preparsed);
    if (!layout) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (const NTSTATUS status = check_report(*layout, type, report, report_length); status != HIDP_STATUS_SUCCESS)
        return status;
    const auto* c = find_collection(*layout, link_collection);
    if (!c || !value) return HIDP_STATUS_USAGE_NOT_FOUND;
    if (usage_page == 0x01 && usage == 0x30) {
        *value = read_bits(report, c->x_offset, c->desc.x);
    } else if (usage_page == 0x01 && usage == 0x31) {
        *value = read_bits(report, c->y_offset, c->desc.y);
    } else if (usage_page == 0x0D && usage == 0x51 && c->desc.contact_id) {
        *value = static_cast<BYTE>(report[c->id_offset]);
    } else {
        return HIDP_STATUS_USAGE_NOT_FOUND;
    }
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetUsages(HIDP_REPORT_TYPE type, USAGE usage_page, USHORT link_collection, USAGE* usages, ULONG* length,
                        PHIDP_PREPARSED_DATA preparsed, const CHAR* report, ULONG report_length) noexcept {
    auto s = current();
    {
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("HidP_GetUsages")) return static_cast<NTSTATUS>(*e);
    }
    const auto layout = sim::detail::decode_preparsed(preparsed);
    if (!layout) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (const NTSTATUS status = check_report(*layout, type, report, report_length); status != HIDP_STATUS_SUCCESS)
        return status;
    const auto* c = find_collection(*layout, link_collection);
    if (!c || usage_page != 0x0D || !c->desc.tip_switch || !length) return HIDP_STATUS_USAGE_NOT_FOUND;
    const bool tip = (static_cast<BYTE>(report[c->buttons_offset]) & 1) != 0;
    if (!tip) {
        *length = 0;
        return HIDP_STATUS_SUCCESS;
    }
    if (*length < 1 || !usages) {
        *length = 1;
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    usages[0] = 0x42;
    *length = 1;
    return HIDP_STATUS_SUCCESS;
}

BOOL GetPointerDevice(HANDLE device, POINTER_DEVICE_INFO* info) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetPointerDevice")) {
        SetLastError(*e);
        return FALSE;
    }
    const auto it = s->devices.find(device);
    if (!info || it == s->devices.end() || !it->second.digitizer || it->second.digitizer->device_info_fails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DigitizerDesc& d = *it->second.digitizer;
    *info = POINTER_DEVICE_INFO{};
    info->displayOrientation = d.orientation;
    info->device = device;
    info->pointerDeviceType = d.usage == 0x02 ? POINTER_DEVICE_TYPE_INTEGRATED_PEN : POINTER_DEVICE_TYPE_TOUCH;
    info->maxActiveContacts = static_cast<USHORT>(d.collections.size());
    return TRUE;
}

BOOL GetPointerDeviceRects(HANDLE device, RECT* device_rect, RECT* display_rect) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetPointerDeviceRects")) {
        SetLastError(*e);
        return FALSE;
    }
    const auto it = s->devices.find(device);
    if (!device_rect || !display_rect || it == s->devices.end() || !it->second.digitizer ||
        it->second.digitizer->rects_fail) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DigitizerDesc& d = *it->second.digitizer;
    const auto& axes = d.collections.empty() ? ContactCollectionDesc{} : d.collections.front();
    *device_rect = {axes.x.logical_min, axes.y.logical_min, axes.x.logical_max, axes.y.logical_max};
    *display_rect = d.display;
    return TRUE;
}

}  // namespace pavix::win32
