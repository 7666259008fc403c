#pragma once
// Painting the simulated screen: each shown window, back to front, with its
// frame and title bar, its background and text, and the controls of its UI
// Automation tree with their names and values; and reading back the words a
// picture of the screen still shows, for the OCR engine.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "font.h"
#include "pavix/platform/sim/desktop.h"

namespace pavix::win32::sim::detail {

struct State;

// A word as the screen shows it: its box in screen pixels and how the box
// looks (the mean brightness of each cell of a grid laid over it, and the
// spread from its darkest to its brightest pixel), by which a reader tells
// whether a picture still shows it.
struct DrawnWord {
    std::string text;
    RECT box{};
    std::vector<float> look;
    float contrast = 0;
    friend bool operator==(const DrawnWord&, const DrawnWord&) = default;
};

struct DrawnLine {
    std::vector<DrawnWord> words;
    friend bool operator==(const DrawnLine&, const DrawnLine&) = default;
};

// The words one grab of the screen left readable, top to bottom.
struct DrawnScreen {
    RECT area{};
    std::vector<DrawnLine> lines;
    friend bool operator==(const DrawnScreen&, const DrawnScreen&) = default;
};

// The grabs the OCR engine can still read words from, newest first.
struct DrawnScreens {
    static constexpr std::size_t kKept = 32;
    std::deque<DrawnScreen> screens;
};

// Paints the screen's pixels of `area` (opaque black where no window is)
// into `bgra` and keeps what it drew readable. Call with `mutex` held.
void paint_screen(State& s, const RECT& area, std::vector<BYTE>& bgra);

// The words a picture shows, when it is a grab of the screen kept in `s`
// (at its own size or scaled down, as stored): the lines of the grab that
// fits it best, each with the words whose box still looks as drawn, boxes
// in the picture's pixels. None for any other picture. Call with `mutex` held.
[[nodiscard]] std::vector<OcrLineDesc> read_drawn_words(const State& s, const OcrPicture& picture);

}  // namespace pavix::win32::sim::detail
