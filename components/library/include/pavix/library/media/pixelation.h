#pragma once
// Making areas of a picture unreadable for good: each area is cut into square
// blocks filled with their mean colour, and the blocks are then softened with
// a box blur along the rows and then the columns, so that neither the text
// nor the block edges survive. The burn-in of blurred areas and the guide
// package export use it. Only pixels inside an area are read or changed.

#include <cstdint>
#include <span>
#include <vector>

#include "pavix/library/media/picture.h"

namespace pavix::library {

// A rectangle in percent of a picture: x and w of its width, y and h of its
// height; (x, y) is the top-left corner, and a negative w or h reaches to the
// left of x or above y. Equal when all four numbers are equal as doubles, so
// a rectangle holding NaN equals nothing.
struct PercentRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    friend bool operator==(const PercentRect&, const PercentRect&) = default;
};

// Pixelates the areas in list order (a later area works on the result of the
// earlier ones). An area whose x, y, w or h is not finite is skipped. Block
// side B = max(12, longer side >> 6), blur radius B >> 1; the block grid is
// anchored at the area's top-left pixel and cut at its edges. Left and top
// are rounded down to pixels, right and bottom up, so an area of width 0 off
// a pixel boundary still covers one column. Never fails; a picture whose
// buffer does not hold exactly width × height × 4 bytes is left untouched.
void pixelate_regions(RgbaPicture& picture, std::span<const PercentRect> regions);

// Pixel k of the answer is, per channel, the mean (rounded down) of the input
// pixels at most `radius` places away on either side; the window is cut at
// the ends of the run, never padded. `pixels` holds whole RGBA pixels (4
// bytes each); radius 0 answers a copy, an empty run an empty run. Costs the
// same per pixel whatever the radius.
[[nodiscard]] std::vector<std::uint8_t> box_blur_row(std::span<const std::uint8_t> pixels, std::uint32_t radius);

}  // namespace pavix::library
