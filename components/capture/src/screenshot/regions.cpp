// Rectangle arithmetic of the painting: what of each window is visible, which
// windows cover the step's window, and fills of the picture.

#include <algorithm>
#include <optional>

#include "pavix/capture/screenshot.h"
#include "screenshot/rects.h"

namespace pavix::capture {

namespace {

// Past this many pieces a window's visible part is taken as its whole rectangle.
constexpr std::size_t kMaxPieces = 256;

}  // namespace

std::vector<PxRect> subtract_rect(const PxRect& a, const PxRect& b) {
    const PxRect i = intersection(a, b);
    if (is_empty(i)) return {a};
    std::vector<PxRect> pieces;
    for (const PxRect& piece : {PxRect{a.left, a.top, a.right, i.top}, PxRect{a.left, i.bottom, a.right, a.bottom},
                                PxRect{a.left, i.top, i.left, i.bottom}, PxRect{i.right, i.top, a.right, i.bottom}})
        if (!is_empty(piece)) pieces.push_back(piece);
    return pieces;
}

std::vector<PxRect> subtract_from_each(std::span<const PxRect> pieces, const PxRect& cutter) {
    std::vector<PxRect> rest;
    for (const PxRect& piece : pieces) {
        const auto left = subtract_rect(piece, cutter);
        rest.insert(rest.end(), left.begin(), left.end());
    }
    return rest;
}

std::vector<PxRect> visible_regions(std::span<const StackedRect> stack) {
    std::vector<PxRect> occluders;
    std::vector<PxRect> regions;
    for (const StackedRect& entry : stack) {
        if (entry.collect) {
            std::vector<PxRect> pieces{entry.rect};
            for (const PxRect& occluder : occluders) {
                pieces = subtract_from_each(pieces, occluder);
                if (pieces.size() > kMaxPieces) {
                    pieces = {entry.rect};
                    break;
                }
            }
            regions.insert(regions.end(), pieces.begin(), pieces.end());
            occluders.push_back(entry.rect);
        } else if (!entry.see_through) {
            occluders.push_back(entry.rect);
        }
    }
    return regions;
}

void fill_rects(Screenshot& screenshot, std::span<const PxRect> rects, std::uint32_t pixel) {
    const PxRect& area = screenshot.rect;
    if (is_empty(area)) return;
    const std::uint64_t w = screenshot.width;
    const std::uint64_t h = screenshot.height;
    if (screenshot.pixels.size() < w * h * 4) return;  // not a whole picture: nothing to paint safely
    const std::uint64_t area_w = static_cast<std::uint64_t>(width_of(area));
    const std::uint64_t area_h = static_cast<std::uint64_t>(height_of(area));
    const std::uint8_t colour[4] = {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
                                    static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 24)};
    for (const PxRect& rect : rects) {
        const PxRect r = intersection(rect, area);
        if (is_empty(r)) continue;
        // Screen pixels to picture pixels, products in 64 bits.
        auto column = [&](std::int32_t x) {
            return std::min((std::uint64_t(std::int64_t{x} - area.left) * w) / area_w, w);
        };
        auto row = [&](std::int32_t y) {
            return std::min((std::uint64_t(std::int64_t{y} - area.top) * h) / area_h, h);
        };
        const std::uint64_t x0 = column(r.left), x1 = column(r.right);
        const std::uint64_t y0 = row(r.top), y1 = row(r.bottom);
        if (x0 >= x1 || y0 >= y1) continue;
        for (std::uint64_t y = y0; y < y1; ++y) {
            std::uint8_t* p = screenshot.pixels.data() + (y * w + x0) * 4;
            for (std::uint64_t x = x0; x < x1; ++x, p += 4) std::copy(colour, colour + 4, p);
        }
    }
}

std::vector<bool> covering_windows(std::span<const CaptureWindow> windows, const CaptureTarget& target,
                                   std::uint32_t own_pid, bool shell_surface) {
    const std::size_t index = target_index(windows, target);
    std::vector<bool> flags(windows.size(), false);
    for (std::size_t i = 0; i < index && i < windows.size(); ++i) {
        const CaptureWindow& w = windows[i];
        if (belongs_to_target(w.pid, target) || w.pid == own_pid) continue;
        flags[i] = shell_surface ? w.shell_core_window : (w.shell_core_window || !w.click_through);
    }
    return flags;
}

std::size_t target_index(std::span<const CaptureWindow> windows, const CaptureTarget& target) {
    auto find = [&](auto&& matches) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (matches(windows[i])) return i;
        return std::nullopt;
    };
    if (target.second_window) {
        const auto& second = *target.second_window;
        if (auto i = find([&](const CaptureWindow& w) { return w.frame == second.frame && w.pid == second.pid; }))
            return *i;
        if (auto i = find([&](const CaptureWindow& w) { return w.pid == target.pid || w.pid == second.pid; }))
            return *i;
        return windows.size();
    }
    return find([&](const CaptureWindow& w) { return w.pid == target.pid; }).value_or(windows.size());
}

bool belongs_to_target(std::uint32_t pid, const CaptureTarget& target) {
    return pid == target.pid || (target.second_window && pid == target.second_window->pid);
}

}  // namespace pavix::capture
