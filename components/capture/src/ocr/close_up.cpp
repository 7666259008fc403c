#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "ocr/close_up_steps.h"
#include "pavix/base/saturating.h"
#include "pavix/capture/ocr_close_up.h"

namespace pavix::capture {

namespace ocr_detail {

namespace {

// The crop's reach around the focus, in screenshot pixels.
constexpr std::uint32_t kReachSideways = 320;
constexpr std::uint32_t kReachUp = 48;
constexpr std::uint32_t kReachDown = 80;

constexpr std::uint32_t kBackgroundReach = 12;
constexpr std::uint32_t kCaretColumnReach = 3;
constexpr int kInkDifference = 64;
constexpr std::uint32_t kShortestCaret = 8;
constexpr std::uint32_t kNeighbourNearest = 2;
constexpr std::uint32_t kNeighbourReach = 12;

// The inner margin of the close-up in which a close word must lie.
constexpr float kMergeMargin = 0.2f;

bool is_ink(std::uint8_t value, std::uint8_t background) {
    return std::abs(int{value} - int{background}) > kInkDifference;
}

// The longest unbroken ink run of column x within rows top..bottom.
std::uint32_t longest_ink_run(const GreyPicture& grey, std::uint32_t x, std::uint32_t top, std::uint32_t bottom,
                              std::uint8_t background) {
    std::uint32_t longest = 0;
    std::uint32_t run = 0;
    for (std::uint32_t y = top; y <= bottom; ++y) {
        run = is_ink(grey.at(x, y), background) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Catmull-Rom: the cubic with B = 0 and C = 0.5, support 2.
float catmull_rom(float t) {
    const float a = std::fabs(t);
    if (a < 1.0f) return (9.0f * a * a * a - 15.0f * a * a + 6.0f) / 6.0f;
    if (a < 2.0f) return (-3.0f * a * a * a + 15.0f * a * a - 24.0f * a + 12.0f) / 6.0f;
    return 0.0f;
}

// The normalised weights of the source samples for each output sample of a
// line of n samples enlarged three times.
struct Taps {
    std::uint32_t first = 0;
    std::vector<float> weights;
};

std::vector<Taps> enlarge_taps(std::uint32_t n) {
    const std::uint32_t out_n = n * kCloseUpScale;
    const float step = static_cast<float>(n) / static_cast<float>(out_n);
    std::vector<Taps> taps(out_n);
    for (std::uint32_t o = 0; o < out_n; ++o) {
        const float p = (static_cast<float>(o) + 0.5f) * step;
        const auto first = static_cast<std::uint32_t>(std::clamp(std::floor(p - 2.0f), 0.0f, float(n - 1)));
        const auto end = static_cast<std::uint32_t>(std::clamp(std::ceil(p + 2.0f), float(first + 1), float(n)));
        Taps& tap = taps[o];
        tap.first = first;
        float sum = 0.0f;
        for (std::uint32_t i = first; i < end; ++i) {
            tap.weights.push_back(catmull_rom(static_cast<float>(i) - p + 0.5f));
            sum += tap.weights.back();
        }
        for (float& w : tap.weights) w /= sum;
    }
    return taps;
}

}  // namespace

std::uint8_t close_up_background(const GreyPicture& grey, std::uint32_t cx, std::uint32_t cy) {
    std::array<std::uint32_t, 256> counts{};
    const std::uint32_t x0 = cx > kBackgroundReach ? cx - kBackgroundReach : 0;
    const std::uint32_t y0 = cy > kBackgroundReach ? cy - kBackgroundReach : 0;
    const std::uint32_t x1 = std::min<std::uint64_t>(grey.width, std::uint64_t{cx} + kBackgroundReach + 1);
    const std::uint32_t y1 = std::min<std::uint64_t>(grey.height, std::uint64_t{cy} + kBackgroundReach + 1);
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) ++counts[grey.at(x, y)];
    std::size_t best = 255;
    for (std::size_t v = 255; v-- > 0;)
        if (counts[v] > counts[best]) best = v;  // strictly more: a tie keeps the higher value
    return static_cast<std::uint8_t>(best);
}

std::vector<CaretRun> scan_close_up(const GreyPicture& grey, std::uint32_t cx, std::uint32_t cy,
                                    std::uint8_t background) {
    std::vector<CaretRun> carets;
    if (cx >= grey.width || cy >= grey.height) return carets;
    const std::uint32_t first = cx > kCaretColumnReach ? cx - kCaretColumnReach : 0;
    const std::uint32_t end = std::min<std::uint64_t>(grey.width, std::uint64_t{cx} + kCaretColumnReach + 1);
    for (std::uint32_t x = first; x < end; ++x) {
        if (!is_ink(grey.at(x, cy), background)) continue;
        std::uint32_t top = cy;
        while (top > 0 && is_ink(grey.at(x, top - 1), background)) --top;
        std::uint32_t bottom = cy;
        while (bottom + 1 < grey.height && is_ink(grey.at(x, bottom + 1), background)) ++bottom;
        const std::uint32_t length = bottom - top + 1;

        bool has_neighbour = false;
        std::uint32_t longest_beside = 0;
        const std::uint32_t j0 = x > kNeighbourReach ? x - kNeighbourReach : 0;
        const std::uint32_t j1 = std::min<std::uint64_t>(grey.width, std::uint64_t{x} + kNeighbourReach + 1);
        for (std::uint32_t j = j0; j < j1; ++j) {
            if ((j > x ? j - x : x - j) < kNeighbourNearest) continue;
            has_neighbour = true;
            longest_beside = std::max(longest_beside, longest_ink_run(grey, j, top, bottom, background));
        }
        // A caret is a thin upright line much taller than any ink beside it;
        // letters such as I or l have ink in their neighbour columns.
        if (length >= kShortestCaret &&
            (!has_neighbour || std::uint64_t{length} * 2 >= std::uint64_t{longest_beside} * 3))
            carets.push_back({x, top, bottom});
    }
    return carets;
}

GreyPicture enlarge_three_times(const GreyPicture& grey) {
    const std::uint32_t w = grey.width;
    const std::uint32_t h = grey.height;
    const std::uint32_t out_w = w * kCloseUpScale;
    const std::uint32_t out_h = h * kCloseUpScale;

    // Along the columns first, the intermediate kept in floats.
    const std::vector<Taps> rows = enlarge_taps(h);
    std::vector<float> tall(std::size_t{w} * out_h);
    for (std::uint32_t oy = 0; oy < out_h; ++oy) {
        const Taps& tap = rows[oy];
        for (std::uint32_t x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (std::size_t k = 0; k < tap.weights.size(); ++k)
                sum += static_cast<float>(grey.at(x, tap.first + static_cast<std::uint32_t>(k))) * tap.weights[k];
            tall[std::size_t{oy} * w + x] = sum;
        }
    }

    const std::vector<Taps> columns = enlarge_taps(w);
    GreyPicture out{.pixels = std::vector<std::uint8_t>(std::size_t{out_w} * out_h), .width = out_w, .height = out_h};
    for (std::uint32_t oy = 0; oy < out_h; ++oy) {
        const float* line = tall.data() + std::size_t{oy} * w;
        for (std::uint32_t ox = 0; ox < out_w; ++ox) {
            const Taps& tap = columns[ox];
            float sum = 0.0f;
            for (std::size_t k = 0; k < tap.weights.size(); ++k) sum += line[tap.first + k] * tap.weights[k];
            out.pixels[std::size_t{oy} * out_w + ox] =
                static_cast<std::uint8_t>(std::round(std::clamp(sum, 0.0f, 255.0f)));
        }
    }
    return out;
}

void stretch_contrast(std::span<std::uint8_t> grey) {
    std::array<std::uint64_t, 256> counts{};
    for (const std::uint8_t v : grey) ++counts[v];
    const std::uint64_t n = grey.size();
    int lo = -1;
    int hi = -1;
    std::uint64_t at_most = 0;
    for (int v = 0; v < 256; ++v) {
        at_most += counts[static_cast<std::size_t>(v)];
        if (lo < 0 && 100 * at_most > n) lo = v;
        if (hi < 0 && 100 * at_most > 99 * n) hi = v;
    }
    if (lo < 0) return;  // no pixels
    const int d = hi > lo ? hi - lo : 1;
    for (std::uint8_t& v : grey) v = static_cast<std::uint8_t>(std::min(255, (std::max(int{v} - lo, 0) * 255) / d));
}

namespace {

// Rec. 709 luma, rounded to the nearest grey level.
std::uint8_t luma(const std::uint8_t* rgba) {
    return static_cast<std::uint8_t>((2126u * rgba[0] + 7152u * rgba[1] + 722u * rgba[2] + 5000u) / 10000u);
}

// round(value / dimension × 100 × 100) / 100 in 32-bit floats.
float to_percent(float value, float dimension) { return std::round(value / dimension * 100.0f * 100.0f) / 100.0f; }

void words_to_percent(std::vector<OcrLine>& lines, std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    for (OcrLine& line : lines) {
        for (OcrWord& word : line.words) {
            word.x = to_percent(word.x, w);
            word.y = to_percent(word.y, h);
            word.w = to_percent(word.w, w);
            word.h = to_percent(word.h, h);
        }
    }
}

bool overlaps(const OcrWord& a, const OcrWord& b) {
    return a.x < b.x + b.w && a.x + a.w > b.x && a.y < b.y + b.h && a.y + a.h > b.y;
}

}  // namespace

}  // namespace ocr_detail

using namespace ocr_detail;

std::optional<CloseUp> build_ocr_close_up(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                          float focus_x, float focus_y) {
    if (rgba.size() != std::uint64_t{width} * height * 4) return std::nullopt;
    const std::uint32_t fx =
        std::min(width, base::saturating_cast<std::uint32_t>(std::round(focus_x / 100.0f * static_cast<float>(width))));
    const std::uint32_t fy = std::min(
        height, base::saturating_cast<std::uint32_t>(std::round(focus_y / 100.0f * static_cast<float>(height))));
    CloseUpArea area;
    area.left = fx >= kReachSideways ? fx - kReachSideways : 0;
    area.top = fy >= kReachUp ? fy - kReachUp : 0;
    const auto right = static_cast<std::uint32_t>(std::min<std::uint64_t>(width, std::uint64_t{fx} + kReachSideways));
    const auto bottom = static_cast<std::uint32_t>(std::min<std::uint64_t>(height, std::uint64_t{fy} + kReachDown));
    if (right <= area.left || bottom <= area.top) return std::nullopt;
    area.width = right - area.left;
    area.height = bottom - area.top;

    GreyPicture grey{.pixels = std::vector<std::uint8_t>(std::size_t{area.width} * area.height),
                     .width = area.width,
                     .height = area.height};
    for (std::uint32_t y = 0; y < area.height; ++y) {
        const std::uint8_t* row = rgba.data() + (std::size_t{area.top + y} * width + area.left) * 4;
        for (std::uint32_t x = 0; x < area.width; ++x) grey.pixels[std::size_t{y} * area.width + x] = luma(row + x * 4);
    }

    const std::uint32_t cx = fx - area.left;
    const std::uint32_t cy = fy - area.top;
    if (cx < area.width && cy < area.height) {
        const std::uint8_t background = close_up_background(grey, cx, cy);
        // All columns are tested before any is painted: a painted caret must
        // not change the test of the column beside it.
        for (const CaretRun& caret : scan_close_up(grey, cx, cy, background))
            for (std::uint32_t y = caret.top; y <= caret.bottom; ++y)
                grey.pixels[std::size_t{y} * area.width + caret.x] = background;
    }

    GreyPicture large = enlarge_three_times(grey);
    stretch_contrast(large.pixels);
    CloseUp close_up{.pixels = {}, .area = area};
    close_up.pixels.reserve(large.pixels.size() * 4);
    for (const std::uint8_t g : large.pixels) close_up.pixels.insert(close_up.pixels.end(), {g, g, g, 255});
    return close_up;
}

std::vector<OcrLine> ocr_lines_to_percent(std::vector<OcrLine> lines, std::uint32_t width, std::uint32_t height) {
    words_to_percent(lines, width, height);
    return lines;
}

std::vector<OcrLine> merge_close_up_lines(const CloseUpArea& area, std::vector<OcrLine> main,
                                          std::vector<OcrLine> close, std::uint32_t width, std::uint32_t height) {
    const auto left = static_cast<float>(area.left);
    const auto top = static_cast<float>(area.top);
    constexpr auto scale = static_cast<float>(kCloseUpScale);
    for (OcrLine& line : close) {
        for (OcrWord& word : line.words) {
            word.x = word.x / scale + left;
            word.y = word.y / scale + top;
            word.w = word.w / scale;
            word.h = word.h / scale;
        }
    }
    words_to_percent(close, width, height);

    const float gx = static_cast<float>(width) / 100.0f;
    const float gy = static_cast<float>(height) / 100.0f;
    const float a = left / gx + kMergeMargin;
    const float b = (left / gx + static_cast<float>(area.width) / gx) - kMergeMargin;
    const float c = top / gy + kMergeMargin;
    const float d = (top / gy + static_cast<float>(area.height) / gy) - kMergeMargin;
    std::erase_if(close, [&](const OcrLine& line) {
        return !std::ranges::all_of(
            line.words, [&](const OcrWord& w) { return w.x > a && w.x + w.w < b && w.y > c && w.y + w.h < d; });
    });

    for (OcrLine& line : main) {
        std::erase_if(line.words, [&](const OcrWord& word) {
            return std::ranges::any_of(close, [&](const OcrLine& kept) {
                return std::ranges::any_of(kept.words, [&](const OcrWord& w) { return overlaps(word, w); });
            });
        });
    }
    std::erase_if(main, [](const OcrLine& line) { return line.words.empty(); });
    close.insert(close.end(), std::make_move_iterator(main.begin()), std::make_move_iterator(main.end()));
    return close;
}

}  // namespace pavix::capture
