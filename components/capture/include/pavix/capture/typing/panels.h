#pragma once
// The touch keyboard and its sister panels (handwriting, emoji, dictation),
// which belong to no step and are painted over in screenshots, and screen
// rectangles given as percentages of a captured area.

#include <optional>
#include <span>
#include <vector>

#include "pavix/capture-win32/window.h"
#include "pavix/capture/record_members.h"

namespace pavix::capture {

// The frames of the windows, in list order, whose process (or, for a frame
// window, the process it hosts) is "TextInputHost.exe" (ASCII case ignored).
// Each process's executable name is looked up once per call.
[[nodiscard]] std::vector<PxRect> text_input_host_frames(std::span<const capture_win32::TopWindow> windows);

// Takes rectangles from the front of `rects` until one overlaps the area with
// a positive width and height, and answers it clipped to the area in percent
// of the area (left, top, width, height, each rounded to three decimals).
// Nothing when the area has no positive width or height, or the rectangles
// are used up.
[[nodiscard]] std::optional<PercentBox> next_rect_in_percent(std::span<const PxRect>& rects, const PxRect& area);

}  // namespace pavix::capture
