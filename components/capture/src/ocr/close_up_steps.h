#pragma once
// The steps inside build_ocr_close_up, on 8-bit grey pictures (one byte per
// pixel, rows without gaps), apart so that each rule can be checked alone.

#include <cstdint>
#include <span>
#include <vector>

namespace pavix::capture::ocr_detail {

struct GreyPicture {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    [[nodiscard]] std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

// A vertical run of ink taken for a text caret: column x, rows top to bottom
// (both included).
struct CaretRun {
    std::uint32_t x = 0;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    friend bool operator==(const CaretRun&, const CaretRun&) = default;
};

// The grey value that occurs most often within 12 pixels of (cx, cy) (a
// window of up to 25 × 25 pixels cut at the picture's edges); on a tie the
// higher value. The point must lie inside the picture.
[[nodiscard]] std::uint8_t close_up_background(const GreyPicture& grey, std::uint32_t cx, std::uint32_t cy);

// The caret test: the columns within 3 pixels of cx whose ink run through
// row cy is at least 8 pixels long and, unless no neighbour column exists,
// at least one and a half times the longest ink run of the columns 2 to 12
// pixels beside it within the same rows. Ink differs from the background by
// more than 64 grey levels. Nothing when (cx, cy) lies outside the picture.
[[nodiscard]] std::vector<CaretRun> scan_close_up(const GreyPicture& grey, std::uint32_t cx, std::uint32_t cy,
                                                  std::uint8_t background);

// Three times as wide and as high with the Catmull-Rom cubic (B = 0,
// C = 0.5), along the columns first, then along the rows.
[[nodiscard]] GreyPicture enlarge_three_times(const GreyPicture& grey);

// Stretches the values so that about the darkest 1 % become 0 and about the
// brightest 1 % 255; a uniform picture becomes 0 everywhere.
void stretch_contrast(std::span<std::uint8_t> grey);

}  // namespace pavix::capture::ocr_detail
