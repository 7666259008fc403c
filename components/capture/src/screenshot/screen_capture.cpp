#include "screenshot/screen_capture.h"

#include <optional>

#include "pavix/base/saturating.h"
#include "pavix/capture-win32/win32_error.h"
#include "pavix/platform/win32/monitors.h"

namespace pavix::capture::screen {

using namespace pavix::win32;

std::expected<MonitorPlacement, std::string> describe_monitor(HMONITOR monitor) {
    MONITORINFOEXW info;
    if (!GetMonitorInfoW(monitor, &info))
        return std::unexpected(capture_win32::Win32Error::from_last_error().message());
    const RECT& r = info.rcMonitor;
    return MonitorPlacement{r.left, r.top, std::int64_t{r.right} - r.left, std::int64_t{r.bottom} - r.top};
}

std::expected<RgbaPicture, std::string> grab_region(const MonitorPlacement& monitor, std::uint32_t x, std::uint32_t y,
                                                    std::uint32_t width, std::uint32_t height) {
    const auto left = base::saturating_cast<LONG>(std::int64_t{monitor.x} + x);
    const auto top = base::saturating_cast<LONG>(std::int64_t{monitor.y} + y);
    const RECT area{left, top, base::saturating_cast<LONG>(std::int64_t{left} + width),
                    base::saturating_cast<LONG>(std::int64_t{top} + height)};
    RgbaPicture picture;
    if (!grab_screen_area(area, picture.pixels))
        return std::unexpected(capture_win32::Win32Error::from_last_error().message());
    picture.width = static_cast<std::uint32_t>(area.right - area.left);
    picture.height = static_cast<std::uint32_t>(area.bottom - area.top);
    // The screen answers blue, green, red, alpha; the picture is RGBA and opaque.
    for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
        std::swap(picture.pixels[i], picture.pixels[i + 2]);
        if (picture.pixels[i + 3] == 0) picture.pixels[i + 3] = 0xFF;
    }
    return picture;
}

std::optional<float> scale_factor(HMONITOR monitor) {
    UINT dpi_x = 0, dpi_y = 0;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y) != S_OK || dpi_x == 0) return std::nullopt;
    return static_cast<float>(dpi_x) / 96.0f;
}

}  // namespace pavix::capture::screen
