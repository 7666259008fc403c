// The list of monitors with the names the display configuration gives them.

#include "pavix/capture/monitors.h"

#include <algorithm>
#include <map>

#include "pavix/base/utf.h"
#include "pavix/capture/record_writer.h"
#include "pavix/platform/win32/monitors.h"
#include "pavix/text/unicode.h"
#include "screenshot/rects.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

struct Enumerated {
    DisplayMonitor monitor;
    std::string device;  // the GDI device name that links it to the display configuration
};

// A fixed field without its trailing NULs.
std::string field_text(const char16_t* units, std::size_t capacity) {
    std::u16string_view text(units, capacity);
    while (!text.empty() && text.back() == u'\0') text.remove_suffix(1);
    return base::utf16_to_utf8_lossy(text);
}

BOOL enumerate_monitor(HMONITOR handle, HDC, RECT*, LPARAM context) {
    auto* list = reinterpret_cast<std::vector<Enumerated>*>(context);
    MONITORINFOEXW info;
    if (GetMonitorInfoW(handle, &info)) {
        const RECT& r = info.rcMonitor;
        list->push_back({{{r.left, r.top, r.right, r.bottom}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0, std::nullopt},
                         field_text(info.szDevice, 32)});
    }
    return TRUE;
}

// GDI device name -> the friendly name of its target; empty when the display
// configuration cannot be read.
std::map<std::string, std::string> friendly_names() {
    std::map<std::string, std::string> names;
    UINT32 path_count = 0, mode_count = 0;
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) !=
        static_cast<LONG>(ERROR_SUCCESS))
        return names;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
    if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(), nullptr) !=
        static_cast<LONG>(ERROR_SUCCESS))
        return names;
    for (std::size_t i = 0; i < std::min<std::size_t>(path_count, paths.size()); ++i) {
        const auto& path = paths[i];
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source;
        source.header = {DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, sizeof source, path.sourceInfo.adapterId,
                         path.sourceInfo.id};
        if (DisplayConfigGetDeviceInfo(&source.header) != static_cast<LONG>(ERROR_SUCCESS)) continue;
        DISPLAYCONFIG_TARGET_DEVICE_NAME target;
        target.header = {DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, sizeof target, path.targetInfo.adapterId,
                         path.targetInfo.id};
        if (DisplayConfigGetDeviceInfo(&target.header) != static_cast<LONG>(ERROR_SUCCESS)) continue;
        const std::string name(text::trim_white_space(field_text(target.monitorFriendlyDeviceName, 64)));
        if (!name.empty()) names[field_text(source.viewGdiDeviceName, 32)] = name;
    }
    return names;
}

}  // namespace

std::expected<std::vector<DisplayMonitor>, std::string> list_monitors() {
    std::vector<Enumerated> found;
    (void)EnumDisplayMonitors(HDC{}, nullptr, &enumerate_monitor, reinterpret_cast<LPARAM>(&found));
    const auto names = friendly_names();
    if (found.empty()) return std::unexpected(std::string("Windows reports no display"));
    std::vector<DisplayMonitor> monitors;
    for (auto& entry : found) {
        if (const auto it = names.find(entry.device); it != names.end()) entry.monitor.name = it->second;
        monitors.push_back(std::move(entry.monitor));
    }
    std::stable_sort(monitors.begin(), monitors.end(), [](const DisplayMonitor& a, const DisplayMonitor& b) {
        if (a.primary != b.primary) return a.primary;
        if (a.bounds.left != b.bounds.left) return a.bounds.left < b.bounds.left;
        return a.bounds.top < b.bounds.top;
    });
    return monitors;
}

void write_display_monitor(json::Writer& writer, const DisplayMonitor& monitor) {
    writer.begin_object();
    writer.key("bounds");
    write_px_rect(writer, monitor.bounds);
    writer.key("primary").boolean(monitor.primary);
    writer.key("name");
    if (monitor.name) {
        writer.string(*monitor.name);
    } else {
        writer.null();
    }
    writer.end_object();
}

}  // namespace pavix::capture
