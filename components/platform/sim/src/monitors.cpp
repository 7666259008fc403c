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

void paint(const sim::detail::State& s, const sim::detail::Window& w, const RECT& area, std::vector<BYTE>& bgra) {
    if (!(w.style & WS_VISIBLE) || (w.style & WS_MINIMIZE) || w.cloaked) return;
    const auto width = area.right - area.left;
    const RECT r{std::max(w.rect.left, area.left), std::max(w.rect.top, area.top), std::min(w.rect.right, area.right),
                 std::min(w.rect.bottom, area.bottom)};
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
            BYTE* px = &bgra[(static_cast<std::size_t>(y - area.top) * width + (x - area.left)) * 4];
            px[0] = static_cast<BYTE>(w.colour >> 16);
            px[1] = static_cast<BYTE>(w.colour >> 8);
            px[2] = static_cast<BYTE>(w.colour);
            px[3] = static_cast<BYTE>(w.colour >> 24);
        }
    // Children lie above their parent; paint the bottom one first.
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it)
        if (const auto* c = s.window(*it)) paint(s, *c, area, bgra);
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
        if (clip && !intersects(*clip, m.spec.bounds)) continue;
        RECT r = m.spec.bounds;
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
    info->rcMonitor = it->spec.bounds;
    info->rcWork = it->spec.work.value_or(it->spec.bounds);
    info->dwFlags = it->spec.primary ? MONITORINFOF_PRIMARY : 0;
    std::fill(std::begin(info->szDevice), std::end(info->szDevice), u'\0');
    sim::detail::copy_out(sim::detail::wide(it->spec.device), info->szDevice, 32);
    return TRUE;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("MonitorFromPoint");
    const sim::detail::Monitor* nearest = nullptr;
    double best = 0;
    for (const auto& m : s->monitors) {
        const RECT& r = m.spec.bounds;
        if (sim::detail::contains(r, point)) return m.handle;
        if (flags == MONITOR_DEFAULTTOPRIMARY && m.spec.primary) nearest = &m;
        if (flags == MONITOR_DEFAULTTONEAREST) {
            const double dx = std::max({r.left - point.x, point.x - (r.right - 1), LONG{0}});
            const double dy = std::max({r.top - point.y, point.y - (r.bottom - 1), LONG{0}});
            const double d = std::hypot(dx, dy);
            if (!nearest || d < best) nearest = &m, best = d;
        }
    }
    return nearest ? nearest->handle : HMONITOR{};
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE, UINT* dpi_x, UINT* dpi_y) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetDpiForMonitor")) return HRESULT_FROM_WIN32(*e);
    const auto it =
        std::find_if(s->monitors.begin(), s->monitors.end(), [&](const auto& m) { return m.handle == monitor; });
    if (it == s->monitors.end() || !dpi_x || !dpi_y) return E_INVALIDARG;
    *dpi_x = *dpi_y = it->spec.dpi;
    return S_OK;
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
    const auto pixels =
        static_cast<std::size_t>(area.right - area.left) * static_cast<std::size_t>(area.bottom - area.top);
    bgra.assign(pixels * 4, 0);
    for (std::size_t i = 0; i < pixels; ++i) bgra[i * 4 + 3] = 0xFF;  // the desktop: opaque black
    for (auto it = s->top_level.rbegin(); it != s->top_level.rend(); ++it)
        if (const auto* w = s->window(*it)) paint(*s, *w, area, bgra);
    return TRUE;
}

}  // namespace pavix::win32
