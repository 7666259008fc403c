#pragma once
// The close-up for text reading: when a screenshot is read around a focus
// point (the centre of the step's highlight, where the user clicked), a
// second OCR run reads a small, enlarged, high-contrast crop around it,
// because the words right there matter most and are often small.
//
// Three pure steps, in this order around the OCR runs: build_ocr_close_up
// from the RGBA screenshot; after a successful run ocr_lines_to_percent for
// the screenshot's lines; then, when the close-up was read,
// merge_close_up_lines. Any thread; nothing fails.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pavix/capture-win32/com.h"

namespace pavix::capture {

// One word and one line of text: in pixels of the picture the engine read,
// and in percent of the screenshot (two decimals) once converted.
using capture_win32::OcrLine;
using capture_win32::OcrWord;

// The crop around the focus, at most 640 × 128 screenshot pixels.
struct CloseUpArea {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const CloseUpArea&, const CloseUpArea&) = default;
};

// The close-up as the engine reads it: the crop, grey, with a blinking text
// caret painted out, enlarged three times and contrast-stretched. `pixels`
// are blue, green, red, alpha (the three colours equal, alpha 255), rows
// top to bottom without gaps, 3 × area.width by 3 × area.height pixels.
struct CloseUp {
    std::vector<std::uint8_t> pixels;
    CloseUpArea area;
};

inline constexpr std::uint32_t kCloseUpScale = 3;

// The close-up of an RGBA screenshot (`rgba` holds width × height × 4
// bytes) around the focus given in percent (the caller passes only 0 to 100
// for each). Nothing when the crop would be empty (a screenshot with a side
// of 0) or the buffer does not hold the screenshot.
[[nodiscard]] std::optional<CloseUp> build_ocr_close_up(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                        std::uint32_t height, float focus_x, float focus_y);

// Every word's box from pixels to percent of width (x, w) and height (y, h),
// rounded to two decimals (halves away from zero), in 32-bit floats.
[[nodiscard]] std::vector<OcrLine> ocr_lines_to_percent(std::vector<OcrLine> lines, std::uint32_t width,
                                                        std::uint32_t height);

// The close-up's lines (in pixels of the enlarged close-up) mapped onto the
// screenshot in percent: a close line is kept only when each of its words
// lies strictly inside the crop less a margin of 0.2 percentage points (a
// word cut by the crop's edge drops its line); the words of `main` (already
// in percent) that overlap a kept close word are removed, and main lines
// left without words dropped. Answers the kept close lines, then the rest of
// the main lines.
[[nodiscard]] std::vector<OcrLine> merge_close_up_lines(const CloseUpArea& area, std::vector<OcrLine> main,
                                                        std::vector<OcrLine> close, std::uint32_t width,
                                                        std::uint32_t height);

}  // namespace pavix::capture
