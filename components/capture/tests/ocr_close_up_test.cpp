// The close-up for text reading: crop, caret test, enlargement, contrast,
// and how its words are merged back into the screenshot's.

#include "pavix/capture/ocr_close_up.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ocr/close_up_steps.h"

namespace pavix::capture {
namespace {

using ocr_detail::CaretRun;
using ocr_detail::GreyPicture;

struct GreyShot {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    GreyShot(std::uint32_t w, std::uint32_t h, std::uint8_t grey)
        : rgba(std::size_t{w} * h * 4, grey), width(w), height(h) {}
    // Paints the rectangle [x0, x1) × [y0, y1).
    void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t grey) {
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x)
                std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * width + x) * 4), 3, grey);
    }
    std::optional<CloseUp> close_up(float fx, float fy) const {
        return build_ocr_close_up(rgba, width, height, fx, fy);
    }
};

// The grey value of the close-up's pixel (x, y).
std::uint8_t grey_at(const CloseUp& close_up, std::uint32_t x, std::uint32_t y) {
    return close_up.pixels[(std::size_t{y} * close_up.area.width * kCloseUpScale + x) * 4];
}

GreyPicture white_grey(std::uint32_t width, std::uint32_t height) {
    return GreyPicture{
        .pixels = std::vector<std::uint8_t>(std::size_t{width} * height, 255), .width = width, .height = height};
}

void vertical_line(GreyPicture& grey, std::uint32_t x, std::uint32_t top, std::uint32_t bottom,
                   std::uint8_t value = 0) {
    for (std::uint32_t y = top; y <= bottom; ++y) grey.pixels[std::size_t{y} * grey.width + x] = value;
}

TEST(OcrCloseUp, CropsAroundTheFocusWithinTheScreenshot) {
    struct Case {
        std::uint32_t width, height;
        float fx, fy;
        CloseUpArea area;
    };
    const Case cases[] = {
        {1920, 1080, 0, 0, {0, 0, 320, 80}},
        {1920, 1080, 100, 100, {1600, 1032, 320, 48}},
        {1920, 1080, 50, 50, {640, 492, 640, 128}},
        {100, 50, 0, 0, {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.fx << "," << c.fy);
        const auto close_up = GreyShot(c.width, c.height, 200).close_up(c.fx, c.fy);
        ASSERT_TRUE(close_up);
        EXPECT_EQ(close_up->area, c.area);
        EXPECT_EQ(close_up->pixels.size(), std::size_t{c.area.width} * 3 * c.area.height * 3 * 4);
        EXPECT_EQ(close_up->pixels[3], 255);
    }
    EXPECT_FALSE(GreyShot(0, 10, 0).close_up(0, 0)) << "a screenshot 0 pixels wide gives no close-up";
    EXPECT_FALSE(build_ocr_close_up(std::vector<std::uint8_t>(12), 2, 2, 0, 0)) << "a buffer that does not fit";
}

// Left half of the crop black, right half white: the contrast stretch then
// keeps every grey level, so the close-up shows what the caret test did.
TEST(OcrCloseUp, PaintsACaretOnlyWhenTheFocusLiesInsideTheCrop) {
    GreyShot shot(1920, 1080, 255);
    shot.fill(1600, 1000, 1760, 1080, 0);
    shot.fill(1919, 1040, 1920, 1080, 0);  // a thin upright line at the bottom right corner

    // (100, 100) lies on the crop's right and bottom edge: no caret test.
    const auto at_edge = shot.close_up(100, 100);
    ASSERT_TRUE(at_edge);
    ASSERT_EQ(at_edge->area.left, 1600u);
    EXPECT_LT(grey_at(*at_edge, 3 * 319 + 1, 3 * (1060 - 1032)), 64) << "the line is still there";

    // One pixel further in, the line passes through the focus and goes.
    const auto inside = shot.close_up(99.95f, 99.95f);
    ASSERT_TRUE(inside);
    ASSERT_EQ(inside->area, (CloseUpArea{1599, 1031, 321, 49}));
    EXPECT_GT(grey_at(*inside, 3 * 320 + 1, 3 * (1060 - 1031)), 192) << "the caret is painted white";
}

TEST(OcrCloseUp, TellsACaretFromALetter) {
    struct Case {
        const char* name;
        std::vector<CaretRun> lines;  // ink drawn before the test
        std::vector<CaretRun> carets;
    };
    const Case cases[] = {
        {"a caret 14 pixels high", {{20, 8, 21}}, {{20, 8, 21}}},
        {"a capital H: its right stem lies within 12 columns", {{20, 8, 21}, {28, 8, 21}}, {}},
        {"a stem with ink 13 columns away", {{20, 8, 21}, {33, 8, 21}}, {{20, 8, 21}}},
        {"a run of 7 pixels", {{20, 12, 18}}, {}},
        {"a run of 8 pixels", {{20, 12, 19}}, {{20, 12, 19}}},
        {"a taller neighbour but a caret of 3/2 its height", {{20, 6, 23}, {24, 10, 21}}, {{20, 6, 23}}},
        {"a line 3 columns beside the focus", {{17, 8, 21}}, {{17, 8, 21}}},
        {"a line 4 columns beside the focus", {{16, 8, 21}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GreyPicture grey = white_grey(40, 30);
        for (const CaretRun& line : c.lines) vertical_line(grey, line.x, line.top, line.bottom);
        EXPECT_EQ(ocr_detail::scan_close_up(grey, 20, 15, 255), c.carets);
    }

    // A picture only 2 columns wide has no neighbour columns at all.
    GreyPicture narrow = white_grey(2, 30);
    vertical_line(narrow, 1, 5, 20);
    EXPECT_EQ(ocr_detail::scan_close_up(narrow, 1, 15, 255), (std::vector<CaretRun>{{1, 5, 20}}));
    EXPECT_TRUE(ocr_detail::scan_close_up(narrow, 2, 15, 255).empty()) << "a focus outside is never tested";
}

TEST(OcrCloseUp, TakesTheCommonestGreyAsBackgroundAndTheHigherOnATie) {
    GreyPicture grey{.pixels = std::vector<std::uint8_t>(16, 30), .width = 4, .height = 4};
    std::fill_n(grey.pixels.begin(), 8, 220);
    EXPECT_EQ(ocr_detail::close_up_background(grey, 1, 1), 220);
    grey.pixels[0] = 30;
    EXPECT_EQ(ocr_detail::close_up_background(grey, 1, 1), 30);

    // Only pixels within 12 of the focus count.
    GreyPicture wide{.pixels = std::vector<std::uint8_t>(40, 10), .width = 40, .height = 1};
    std::fill_n(wide.pixels.begin(), 13, 99);
    EXPECT_EQ(ocr_detail::close_up_background(wide, 0, 0), 99);
    EXPECT_EQ(ocr_detail::close_up_background(wide, 20, 0), 10);
}

TEST(OcrCloseUp, StretchesContrastBetweenOneAndNinetyNinePercent) {
    std::vector<std::uint8_t> uniform(50, 128);
    ocr_detail::stretch_contrast(uniform);
    EXPECT_TRUE(std::ranges::all_of(uniform, [](std::uint8_t v) { return v == 0; })) << "lo = hi, d = 1";

    std::vector<std::uint8_t> ramp(100);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
    ocr_detail::stretch_contrast(ramp);  // lo = 1, hi = 99, d = 98
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[1], 0);
    EXPECT_EQ(ramp[50], 49 * 255 / 98);
    EXPECT_EQ(ramp[99], 255);

    // A uniformly grey screenshot gives a black close-up.
    const auto close_up = GreyShot(700, 200, 100).close_up(50, 50);
    ASSERT_TRUE(close_up);
    for (std::size_t i = 0; i < close_up->pixels.size(); i += 4) {
        ASSERT_EQ(close_up->pixels[i], 0) << i;
        ASSERT_EQ(close_up->pixels[i + 3], 255) << i;
    }
}

TEST(OcrCloseUp, EnlargesThreeTimesWithTheCatmullRomCubic) {
    GreyPicture flat{.pixels = std::vector<std::uint8_t>(12, 77), .width = 4, .height = 3};
    const GreyPicture large = ocr_detail::enlarge_three_times(flat);
    EXPECT_EQ(large.width, 12u);
    EXPECT_EQ(large.height, 9u);
    EXPECT_TRUE(std::ranges::all_of(large.pixels, [](std::uint8_t v) { return v == 77; }));

    // A step from 0 to 255: samples at the source centres keep their value,
    // the overshoot beside the step is clamped, and nothing goes backwards.
    GreyPicture step{.pixels = {0, 255}, .width = 2, .height = 1};
    const GreyPicture row = ocr_detail::enlarge_three_times(step);
    ASSERT_EQ(row.pixels.size(), 18u);
    for (std::uint32_t y = 0; y < 3; ++y) {
        const auto* line = row.pixels.data() + y * 6;
        EXPECT_EQ(line[0], 0);
        EXPECT_EQ(line[1], 0);
        EXPECT_EQ(line[4], 255);
        EXPECT_EQ(line[5], 255);
        EXPECT_TRUE(std::is_sorted(line, line + 6));
        EXPECT_NEAR(line[2], 76.5, 0.5) << "weights 0.7 and 0.3 after normalising";
        EXPECT_NEAR(line[3], 178.5, 0.5);
    }
}

OcrWord ocr_word(std::string text, float x, float y, float w, float h) { return {std::move(text), x, y, w, h}; }

TEST(OcrCloseUp, ConvertsBoxesToPercentWithTwoDecimals) {
    const auto lines = ocr_lines_to_percent({{{ocr_word("Save", 960, 540, 1, 10.8f)}}, {}}, 1920, 1080);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].words[0], ocr_word("Save", 50, 50, 0.05f, 1));  // 1 / 1920 is 0.052 %
    EXPECT_TRUE(lines[1].words.empty()) << "lines stay, words and texts unchanged";
    EXPECT_EQ(ocr_lines_to_percent({{{ocr_word("a", 1, 0.5f, 0, 0)}}}, 256, 256)[0].words[0],
              ocr_word("a", 0.39f, 0.2f, 0, 0));
}

// A 1000 × 1000 screenshot with the crop 640 × 128 at (100, 100): in percent
// 10 to 74 across and 10 to 22.8 down; close words must stay 0.2 inside.
class MergeCloseUp : public ::testing::Test {
protected:
    static constexpr CloseUpArea kArea{100, 100, 640, 128};
    // A close word at screenshot pixels (x, y) with width w and height 10,
    // given in pixels of the enlarged close-up.
    static OcrWord close_word(std::string text, float x, float y, float w) {
        return ocr_word(std::move(text), (x - 100) * 3, (y - 100) * 3, w * 3, 30);
    }
    static std::vector<OcrLine> merge(std::vector<OcrLine> main, std::vector<OcrLine> close) {
        return merge_close_up_lines(kArea, std::move(main), std::move(close), 1000, 1000);
    }
};

TEST_F(MergeCloseUp, KeepsCloseLinesInsideTheMarginAndDropsTheMainWordsUnderThem) {
    const std::vector<OcrLine> main = {
        {{ocr_word("Sve", 70, 15, 3, 1), ocr_word("as", 65, 15, 5, 1)}},  // overlaps "Save"; touches its left edge
        {{ocr_word("Other", 20, 40, 5, 1)}},
        {{ocr_word("S", 70.5f, 15.2f, 1, 0.5f)}},  // lies under "Save" alone: the line goes
    };
    const auto merged = merge(main, {{{close_word("Save", 700, 150, 37)}}});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].words, (std::vector<OcrWord>{ocr_word("Save", 70, 15, 3.7f, 1)}));
    EXPECT_EQ(merged[1].words, (std::vector<OcrWord>{ocr_word("as", 65, 15, 5, 1)}));
    EXPECT_EQ(merged[2].words, (std::vector<OcrWord>{ocr_word("Other", 20, 40, 5, 1)}));
}

TEST_F(MergeCloseUp, DropsACloseLineThatReachesTheMargin) {
    const std::vector<OcrLine> main = {{{ocr_word("Sve", 70, 15, 3, 1)}}, {}};
    struct Case {
        const char* name;
        OcrWord close;
    };
    const Case cases[] = {
        {"ends 0.1 before the right edge", close_word("Save", 700, 150, 39)},
        {"starts 0.1 after the left edge", close_word("Save", 101, 150, 20)},
        {"starts 0.2 below the top edge", close_word("Save", 700, 102, 20)},
        {"ends on the bottom edge", close_word("Save", 700, 218, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = merge(main, {{{close_word("In", 400, 150, 20), c.close}}});
        ASSERT_EQ(merged.size(), 1u) << "the main lines unchanged, apart from the one without words";
        EXPECT_EQ(merged[0].words, main[0].words);
    }
}

}  // namespace
}  // namespace pavix::capture
