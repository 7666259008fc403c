// Monitors and the screen's pixels.

#include <algorithm>
#include <cmath>

#include "state.h"

namespace pavix::win32 {

using sim::detail::current;

namespace {

bool intersects(const RECT& a, const RECT& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM lParam) noexcept {
    auto s = current();
    std::vector<sim::detail::Monitor> monitors;
    {
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("EnumDisplayMonitors")) {
            SetLastError(*e);
            return FALSE;
        }
        monitors = s->monitors;
    }
    if (!proc) return FALSE;
    for (auto& m : monitors) {
        if (clip && !intersects(*clip, m.desc.bounds)) continue;
        RECT r = m.desc.bounds;
        if (!proc(m.handle, dc, &r, lParam)) break;
    }
    return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW* info) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetMonitorInfoW")) {
        SetLastError(*e);
        return FALSE;
    }
    const auto it =
        std::find_if(s->monitors.begin(), s->monitors.end(), [&](const auto& m) { return m.handle == monitor; });
    if (!info || info->cbSize != sizeof(MONITORINFOEXW) || it == s->monitors.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = it->desc.bounds;
    info->rcWork = it->desc.work.value_or(it->desc.bounds);
    info->dwFlags = it->desc.primary ? MONITORINFOF_PRIMARY : 0;
    std::fill(std::begin(info->szDevice), std::end(info->szDevice), u'\0');
    sim::detail::copy_out(sim::detail::wide(it->desc.device), info->szDevice, 32);
    return TRUE;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("MonitorFromPoint");
    const sim::detail::Monitor* nearest = nullptr;
    double best = 0;
    for (const auto& m : s->monitors) {
        const RECT& r = m.desc.bounds;
        if (sim::detail::contains(r, point)) return m.handle;
        if (flags == MONITOR_DEFAULTTOPRIMARY && m.desc.primary) nearest = &m;
        if (flags == MONITOR_DEFAULTTONEAREST) {
            const double dx = std::max({r.left - point.x, point.x - (r.right - 1), LONG{0}});
            const double dy = std::max({r.top - point.y, point.y - (r.bottom - 1), LONG{0}});
            const double d = std::hypot(dx, dy);
            if (!nearest || d < best) nearest = &m, best = d;
        }
    }
    return nearest ? nearest->handle : HMONITOR{};
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) noexcept {
    RECT rect{};
    {
        auto s = current();
        std::scoped_lock lock(s->mutex);
        (void)s->enter("MonitorFromWindow");
        const sim::detail::Window* w = s->window(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return HMONITOR{};
        }
        rect = w->rect;
        const sim::detail::Monitor* best = nullptr;
        long long best_area = 0;
        for (const auto& m : s->monitors) {
            const RECT& b = m.desc.bounds;
            const long long width = std::min(rect.right, b.right) - std::max(rect.left, b.left);
            const long long height = std::min(rect.bottom, b.bottom) - std::max(rect.top, b.top);
            if (width > 0 && height > 0 && width * height > best_area) best = &m, best_area = width * height;
        }
        if (best) return best->handle;
    }
    const LONG mid_x = rect.left + (rect.right - rect.left) / 2;
    const LONG mid_y = rect.top + (rect.bottom - rect.top) / 2;
    return MonitorFromPoint({mid_x, mid_y}, flags);
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE, UINT* dpi_x, UINT* dpi_y) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetDpiForMonitor")) return HRESULT_FROM_WIN32(*e);
    const auto it =
        std::find_if(s->monitors.begin(), s->monitors.end(), [&](const auto& m) { return m.handle == monitor; });
    if (it == s->monitors.end() || !dpi_x || !dpi_y) return E_INVALIDARG;
    *dpi_x = *dpi_y = it->desc.dpi;
    return S_OK;
}

namespace {

// The display configuration: one active path for each monitor that has a
// friendly name, source id = the monitor's index, target id = 0x100 + index.
constexpr LUID kAdapter{0x1000, 0};
constexpr UINT32 kTargetBase = 0x100;

std::vector<std::size_t> active_paths(const sim::detail::State& s) {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < s.monitors.size(); ++i)
        if (s.monitors[i].desc.friendly_name) indexes.push_back(i);
    return indexes;
}

}  // namespace

LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetDisplayConfigBufferSizes")) return static_cast<LONG>(*e);
    if (!path_count || !mode_count || !(flags & (QDC_ALL_PATHS | QDC_ONLY_ACTIVE_PATHS)))
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    const auto paths = static_cast<UINT32>(active_paths(*s).size());
    *path_count = paths;
    *mode_count = paths * 2;
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32* mode_count,
                        DISPLAYCONFIG_MODE_INFO* modes, void*) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("QueryDisplayConfig")) return static_cast<LONG>(*e);
    if (!path_count || !mode_count || !paths || !modes || !(flags & (QDC_ALL_PATHS | QDC_ONLY_ACTIVE_PATHS)))
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    const auto active = active_paths(*s);
    if (*path_count < active.size() || *mode_count < active.size() * 2)
        return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
    for (std::size_t i = 0; i < active.size(); ++i) {
        DISPLAYCONFIG_PATH_INFO path{};
        path.sourceInfo.adapterId = kAdapter;
        path.sourceInfo.id = static_cast<UINT32>(active[i]);
        path.sourceInfo.modeInfoIdx = static_cast<UINT32>(2 * i);
        path.targetInfo.adapterId = kAdapter;
        path.targetInfo.id = kTargetBase + static_cast<UINT32>(active[i]);
        path.targetInfo.modeInfoIdx = static_cast<UINT32>(2 * i + 1);
        path.targetInfo.targetAvailable = TRUE;
        paths[i] = path;
        modes[2 * i] = DISPLAYCONFIG_MODE_INFO{.infoType = 1, .id = path.sourceInfo.id, .adapterId = kAdapter};
        modes[2 * i + 1] = DISPLAYCONFIG_MODE_INFO{.infoType = 2, .id = path.targetInfo.id, .adapterId = kAdapter};
    }
    *path_count = static_cast<UINT32>(active.size());
    *mode_count = static_cast<UINT32>(active.size() * 2);
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("DisplayConfigGetDeviceInfo")) return static_cast<LONG>(*e);
    if (!request || request->adapterId != kAdapter) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME) {
        if (request->size != sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) || request->id >= s->monitors.size())
            return static_cast<LONG>(ERROR_INVALID_PARAMETER);
        auto* name = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(request);
        std::fill(std::begin(name->viewGdiDeviceName), std::end(name->viewGdiDeviceName), u'\0');
        sim::detail::copy_out(sim::detail::wide(s->monitors[request->id].desc.device), name->viewGdiDeviceName, 32);
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME) {
        const UINT32 index = request->id - kTargetBase;
        if (request->size != sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME) || request->id < kTargetBase ||
            index >= s->monitors.size() || !s->monitors[index].desc.friendly_name)
            return static_cast<LONG>(ERROR_INVALID_PARAMETER);
        auto* name = reinterpret_cast<DISPLAYCONFIG_TARGET_DEVICE_NAME*>(request);
        std::fill(std::begin(name->monitorFriendlyDeviceName), std::end(name->monitorFriendlyDeviceName), u'\0');
        sim::detail::copy_out(sim::detail::wide(*s->monitors[index].desc.friendly_name),
                              name->monitorFriendlyDeviceName, 64);
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    return static_cast<LONG>(ERROR_NOT_SUPPORTED);
}

BOOL grab_screen_area(const RECT& area, std::vector<BYTE>& bgra) noexcept {
    bgra.clear();
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("grab_screen_area")) {
        SetLastError(*e);
        return FALSE;
    }
    if (area.right <= area.left || area.bottom <= area.top) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    sim::detail::paint_screen(*s, area, bgra);
    return TRUE;
}

}  // namespace pavix::win32
