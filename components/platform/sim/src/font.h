#pragma once
// The simulated desktop's one typeface: DejaVu Sans at 12 pixels, drawn with
// FreeType without hinting, so that every machine draws the same pixels.
// Glyphs are rendered once and kept for the life of the process.

#include <cstdint>
#include <string_view>
#include <vector>

#include "pavix/platform/win32.h"

namespace pavix::win32::sim::detail {

// A screen area's pixels, 4 bytes each in the order blue, green, red, alpha.
struct Canvas {
    std::vector<BYTE>& bgra;
    RECT area;  // the screen pixels the buffer covers

    [[nodiscard]] LONG width() const { return area.right - area.left; }
    [[nodiscard]] BYTE* at(LONG x, LONG y) const {
        return &bgra[(static_cast<std::size_t>(y - area.top) * static_cast<std::size_t>(width()) +
                      static_cast<std::size_t>(x - area.left)) *
                     4];
    }
};

// The screen pixels two rectangles share (possibly empty).
[[nodiscard]] RECT intersection(const RECT& a, const RECT& b);
[[nodiscard]] inline bool is_empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Colours are RGBA in little-endian order, as windows carry them.
[[nodiscard]] constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (b << 16) | (g << 8) | r;
}

class Font {
public:
    // The face the desktop draws with; without the font file, nothing is
    // drawn and every text measures 0.
    static Font& ui();

    [[nodiscard]] bool loaded() const { return loaded_; }
    [[nodiscard]] int ascent() const { return ascent_; }
    [[nodiscard]] int descent() const { return descent_; }  // below the baseline, positive
    [[nodiscard]] int line_height() const { return line_height_; }
    // The advance of the text in whole pixels (rounded up).
    [[nodiscard]] int width(std::string_view utf8);
    // Draws the text from `x` on the baseline `baseline`, blending `colour`
    // by the glyphs' coverage, only inside `clip`.
    void draw(const Canvas& canvas, const RECT& clip, int x, int baseline, std::string_view utf8, std::uint32_t colour);

private:
    Font();
    struct Glyph;
    const Glyph& glyph(char32_t code_point);

    struct Impl;
    Impl* impl_ = nullptr;  // lives as long as the process
    bool loaded_ = false;
    int ascent_ = 0;
    int descent_ = 0;
    int line_height_ = 0;
};

}  // namespace pavix::win32::sim::detail
