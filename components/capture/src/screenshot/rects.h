#pragma once
// Rectangle arithmetic of the screenshot code, in screen pixels. Edges are
// 32-bit; widths and heights are worked out in 64 bits, so rectangles that
// reach across the whole coordinate range cannot overflow.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pavix/capture-win32/window.h"
#include "pavix/capture/record_members.h"

namespace pavix::capture {

[[nodiscard]] inline bool is_empty(const PxRect& r) noexcept { return r.empty(); }

[[nodiscard]] inline std::int64_t width_of(const PxRect& r) noexcept { return std::int64_t{r.right} - r.left; }
[[nodiscard]] inline std::int64_t height_of(const PxRect& r) noexcept { return std::int64_t{r.bottom} - r.top; }

// The common part (empty when they do not overlap).
[[nodiscard]] inline PxRect intersection(const PxRect& a, const PxRect& b) noexcept {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

[[nodiscard]] inline bool overlaps(const PxRect& a, const PxRect& b) noexcept { return !is_empty(intersection(a, b)); }

}  // namespace pavix::capture

namespace pavix::capture {

struct CaptureTarget;
struct CaptureWindow;

// The position of the step's window in the z-ordered list (see
// covering_windows); the list's length when it is not there.
[[nodiscard]] std::size_t target_index(std::span<const CaptureWindow> windows, const CaptureTarget& target);
// subtract_rect of every piece, the results in order.
[[nodiscard]] std::vector<PxRect> subtract_from_each(std::span<const PxRect> pieces, const PxRect& cutter);
// The process is the step window's, or the second window's.
[[nodiscard]] bool belongs_to_target(std::uint32_t pid, const CaptureTarget& target);

}  // namespace pavix::capture
