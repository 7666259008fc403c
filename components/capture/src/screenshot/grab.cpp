// Choosing the monitor and grabbing the captured area.

#include <algorithm>
#include <cmath>
#include <limits>

#include "pavix/base/ascii.h"
#include "pavix/base/saturating.h"
#include "pavix/capture-win32/win32_error.h"
#include "pavix/capture/screenshot.h"
#include "pavix/capture/typing/panels.h"
#include "pavix/platform/win32/clock.h"
#include "pavix/platform/win32/monitors.h"
#include "pavix/text/unicode.h"
#include "screenshot/rects.h"
#include "screenshot/screen_capture.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

constexpr const char* kConversionError = "out of range integral type conversion attempted";

BOOL collect_monitor(HMONITOR monitor, HDC, RECT*, LPARAM context) {
    reinterpret_cast<std::vector<HMONITOR>*>(context)->push_back(monitor);
    return TRUE;
}

// The monitor whose placement is exactly the target's bounds.
std::expected<HMONITOR, std::string> find_target_monitor(const PxRect& target) {
    std::vector<HMONITOR> monitors;
    if (!EnumDisplayMonitors(HDC{}, nullptr, &collect_monitor, reinterpret_cast<LPARAM>(&monitors)))
        return std::unexpected(capture_win32::windows_error_text(HRESULT_FROM_WIN32(GetLastError())));
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    for (HMONITOR monitor : monitors) {
        const auto placement = screen::describe_monitor(monitor);
        if (!placement) continue;
        const std::int64_t right = std::min(placement->x + placement->width, kMax);
        const std::int64_t bottom = std::min(placement->y + placement->height, kMax);
        if (placement->x == target.left && placement->y == target.top && right == target.right &&
            bottom == target.bottom)
            return monitor;
    }
    return std::unexpected(std::string("The selected monitor is no longer available"));
}

}  // namespace

std::expected<Screenshot, std::string> select_capture_monitor(bool monitor_mode, std::optional<PxRect> window_frame,
                                                              std::int32_t x, std::int32_t y,
                                                              std::optional<PxRect> target_monitor) {
    platform::Clock& clock = input_clock();
    const auto started = clock.now();

    HMONITOR monitor{};
    if (target_monitor) {
        auto found = find_target_monitor(*target_monitor);
        if (!found) return std::unexpected(found.error());
        monitor = *found;
    } else {
        monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL);
        if (!monitor) return std::unexpected(std::string("Not found monitor"));
    }

    const auto placement = screen::describe_monitor(monitor);
    if (!placement) return std::unexpected(placement.error());
    if (placement->width < 0 || placement->height < 0) return std::unexpected(std::string(kConversionError));
    Screenshot shot;
    shot.monitor = {placement->x, placement->y, base::saturating_cast<std::int32_t>(placement->x + placement->width),
                    base::saturating_cast<std::int32_t>(placement->y + placement->height)};
    shot.rect = shot.monitor;
    if (!monitor_mode && window_frame)
        if (const PxRect part = intersection(*window_frame, shot.monitor); !is_empty(part)) shot.rect = part;

    const std::int64_t offset_x = std::int64_t{shot.rect.left} - placement->x;
    const std::int64_t offset_y = std::int64_t{shot.rect.top} - placement->y;
    if (offset_x < 0 || offset_y < 0) return std::unexpected(std::string(kConversionError));
    auto picture = screen::grab_region(
        *placement, static_cast<std::uint32_t>(offset_x), static_cast<std::uint32_t>(offset_y),
        static_cast<std::uint32_t>(width_of(shot.rect)), static_cast<std::uint32_t>(height_of(shot.rect)));
    if (!picture) return std::unexpected(picture.error());
    shot.pixels = std::move(picture->pixels);
    shot.width = picture->width;
    shot.height = picture->height;
    shot.scale = screen::scale_factor(monitor).value_or(1.0f);
    const double seconds = std::chrono::duration<double>(clock.now() - started).count();
    shot.capture_ms = std::round(seconds * 10000) / 10;
    return shot;
}

bool top_window_differs(HWND window, std::int32_t x, std::int32_t y) {
    const auto at = capture_win32::window_at_point(x, y);
    return !at || at->top != window;
}

bool is_shell_surface(const capture_win32::WindowInfo& window) {
    if (!window.exe_path) return false;
    const std::string name = text::to_ascii_lower(capture_win32::path_file_name(*window.exe_path));
    if (name.empty()) return false;
    for (std::string_view shell : {"lockapp.exe", "searchapp.exe", "shellhost.exe", "searchhost.exe",
                                   "textinputhost.exe", "shellexperiencehost.exe", "startmenuexperiencehost.exe"})
        if (name == shell) return true;
    return name == "explorer.exe" && window.class_name != "CabinetWClass";
}

RecordCapture build_record_capture(const Screenshot& screenshot, bool monitor_mode) {
    RecordCapture capture;
    capture.mode = monitor_mode ? RecordCapture::Mode::monitor : RecordCapture::Mode::window;
    capture.rect = screenshot.rect;
    capture.monitor = screenshot.monitor;
    capture.scale = screenshot.scale;
    capture.width = screenshot.width;
    capture.height = screenshot.height;
    std::span<const PxRect> rects(screenshot.notifications);
    while (const auto box = next_rect_in_percent(rects, screenshot.rect)) capture.notifications.push_back(*box);
    return capture;
}

}  // namespace pavix::capture
