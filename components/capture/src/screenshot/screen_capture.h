#pragma once
// The screen-capture library the screenshot code stands on: where a monitor
// lies, a region of it grabbed as an RGBA picture, and its scale factor.
// Failures are texts the caller passes on.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "pavix/platform/win32/types.h"

namespace pavix::capture::screen {

struct MonitorPlacement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int64_t width = 0;  // physical pixels; negative only when Windows answers nonsense
    std::int64_t height = 0;
};

struct RgbaPicture {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

[[nodiscard]] std::expected<MonitorPlacement, std::string> describe_monitor(win32::HMONITOR monitor);
// The region (relative to the monitor's top-left corner) as an opaque RGBA picture.
[[nodiscard]] std::expected<RgbaPicture, std::string> grab_region(const MonitorPlacement& monitor, std::uint32_t x,
                                                                  std::uint32_t y, std::uint32_t width,
                                                                  std::uint32_t height);
// Effective DPI / 96; nothing when it cannot be read.
[[nodiscard]] std::optional<float> scale_factor(win32::HMONITOR monitor);

}  // namespace pavix::capture::screen
