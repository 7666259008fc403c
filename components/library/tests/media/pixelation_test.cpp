#include "pavix/library/media/pixelation.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/picture_files.h"

namespace pavix::library {
namespace {

using testing::pattern_picture;
using testing::solid_picture;

std::vector<std::uint8_t> grey_run(std::initializer_list<std::uint8_t> values) {
    std::vector<std::uint8_t> run;
    for (const std::uint8_t v : values) run.insert(run.end(), {v, v, v, v});
    return run;
}

TEST(BoxBlurRow, AveragesWithinTheRunOnly) {
    const auto spike = grey_run({0, 0, 255, 0, 0});
    EXPECT_EQ(box_blur_row(spike, 1), grey_run({0, 85, 85, 85, 0}));
    EXPECT_EQ(box_blur_row(spike, 0), spike);
    EXPECT_EQ(box_blur_row(spike, 5), grey_run({51, 51, 51, 51, 51}));
    EXPECT_EQ(box_blur_row(spike, std::numeric_limits<std::uint32_t>::max()), grey_run({51, 51, 51, 51, 51}));
    // The window is cut at the ends, not padded: the first pixel's mean is
    // over two pixels, not three.
    EXPECT_EQ(box_blur_row(grey_run({90, 30, 0}), 1), grey_run({60, 40, 15}));
    EXPECT_TRUE(box_blur_row({}, 3).empty());
    // Channels are independent.
    const std::vector<std::uint8_t> two = {255, 0, 10, 200, 0, 255, 20, 100};
    EXPECT_EQ(box_blur_row(two, 1), (std::vector<std::uint8_t>{127, 127, 15, 150, 127, 127, 15, 150}));
}

RgbaPicture pixelated(RgbaPicture picture, std::vector<PercentRect> regions) {
    pixelate_regions(picture, regions);
    return picture;
}

TEST(PixelateRegions, EquivalentAreasGiveEqualPictures) {
    const RgbaPicture picture = pattern_picture(100, 80);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::vector<PercentRect> regions;
        std::vector<PercentRect> same_as;
    };
    const Case cases[] = {
        {"negative width and height", {{50, 40, -10, -20}}, {{40, 20, 10, 20}}},
        {"past the right and bottom edges", {{95, 90, 20, 30}}, {{95, 90, 5, 10}}},
        {"entirely to the right", {{120, 10, 10, 10}}, {}},
        {"entirely to the left", {{-30, 10, 10, 10}}, {}},
        {"entirely below", {{10, 100, 10, 10}}, {}},
        {"zero width on a pixel boundary", {{50, 10, 0, 20}}, {}},
        {"zero width off a boundary covers one column", {{50.5, 10, 0, 20}}, {{50, 10, 1, 20}}},
        {"not finite, then a valid one",
         {{nan, 10, 10, 10}, {10, inf, 10, 10}, {10, 10, -inf, 10}, {10, 10, 10, nan}, {10, 10, 20, 20}},
         {{10, 10, 20, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(pixelated(picture, c.regions) == pixelated(picture, c.same_as));
    }
    // And the zero-width column off a boundary is really changed.
    EXPECT_FALSE(pixelated(picture, {{50.5, 10, 0, 20}}) == picture);
}

TEST(PixelateRegions, LeavesWhatHasNothingToHideAlone) {
    const RgbaPicture picture = pattern_picture(100, 80);
    // A single pixel: its block mean and its blur are the pixel itself.
    EXPECT_TRUE(pixelated(picture, {{50.5, 50.5, 0, 0}}) == picture);
    const RgbaPicture solid = solid_picture(64, 48, 30, 60, 90, 120);
    EXPECT_TRUE(pixelated(solid, {{10, 10, 50, 50}}) == solid);
    EXPECT_TRUE(pixelated(picture, {}) == picture);
    // A buffer that does not match its size is never touched.
    RgbaPicture broken = picture;
    broken.pixels.pop_back();
    EXPECT_TRUE(pixelated(broken, {{0, 0, 100, 100}}) == broken);
}

// The expected result built from the block edges written out by hand: the
// blocks' means, then the rows, then the columns blurred.
RgbaPicture blocks_then_blur(RgbaPicture picture, const std::vector<std::uint32_t>& xs,
                             const std::vector<std::uint32_t>& ys, std::uint32_t radius) {
    auto at = [&](std::uint32_t x, std::uint32_t y) { return picture.pixels.data() + (y * picture.width + x) * 4; };
    for (std::size_t by = 0; by + 1 < ys.size(); ++by) {
        for (std::size_t bx = 0; bx + 1 < xs.size(); ++bx) {
            for (int c = 0; c < 4; ++c) {
                std::uint64_t sum = 0;
                for (std::uint32_t y = ys[by]; y < ys[by + 1]; ++y)
                    for (std::uint32_t x = xs[bx]; x < xs[bx + 1]; ++x) sum += at(x, y)[c];
                const std::uint64_t n = std::uint64_t{xs[bx + 1] - xs[bx]} * (ys[by + 1] - ys[by]);
                for (std::uint32_t y = ys[by]; y < ys[by + 1]; ++y)
                    for (std::uint32_t x = xs[bx]; x < xs[bx + 1]; ++x)
                        at(x, y)[c] = static_cast<std::uint8_t>(sum / n);
            }
        }
    }
    const std::uint32_t x0 = xs.front(), x1 = xs.back(), y0 = ys.front(), y1 = ys.back();
    for (std::uint32_t y = y0; y < y1; ++y) {
        const std::vector<std::uint8_t> run(at(x0, y), at(x1, y));
        const auto blurred = box_blur_row(run, radius);
        std::copy(blurred.begin(), blurred.end(), at(x0, y));
    }
    for (std::uint32_t x = x0; x < x1; ++x) {
        std::vector<std::uint8_t> run;
        for (std::uint32_t y = y0; y < y1; ++y) run.insert(run.end(), at(x, y), at(x, y) + 4);
        const auto blurred = box_blur_row(run, radius);
        for (std::uint32_t y = y0; y < y1; ++y) std::copy_n(blurred.begin() + (y - y0) * 4, 4, at(x, y));
    }
    return picture;
}

TEST(PixelateRegions, BlocksAreAnchoredAtTheCornerAndCutAtTheEdges) {
    struct Case {
        std::uint32_t width, height;
        PercentRect region;
        std::vector<std::uint32_t> xs, ys;
        std::uint32_t radius;
    };
    const Case cases[] = {
        // B = 12 (never smaller), r = 6.
        {100, 100, {0, 0, 30, 30}, {0, 12, 24, 30}, {0, 12, 24, 30}, 6},
        // B = 1280 >> 6 = 20, r = 10; the region starts off the picture's corner.
        {1280, 40, {1.5625, 25, 3.515625, 75}, {20, 40, 60, 65}, {10, 30, 40}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const RgbaPicture picture = pattern_picture(c.width, c.height);
        EXPECT_TRUE(pixelated(picture, {c.region}) == blocks_then_blur(picture, c.xs, c.ys, c.radius));
    }
}

TEST(PixelateRegions, LaterAreasWorkOnTheResultOfEarlierOnes) {
    const RgbaPicture picture = pattern_picture(100, 100);
    const PercentRect a{10, 10, 40, 40}, b{30, 30, 40, 40};
    EXPECT_TRUE(pixelated(picture, {a, b}) == pixelated(pixelated(picture, {a}), {b}));
    EXPECT_FALSE(pixelated(picture, {a, b}) == pixelated(picture, {b, a}));
}

TEST(PixelateRegions, TransparentPixelsCountLikeAnyOther) {
    RgbaPicture picture = solid_picture(24, 12, 200, 200, 200, 255);
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 12; ++x) picture.pixels[(y * 24 + x) * 4 + 3] = 0;
    // One block covers the left (clear) and right (opaque) halves equally.
    const RgbaPicture out = pixelated(picture, {{25, 0, 50, 100}});
    EXPECT_EQ(testing::pixel_at(out, 6, 6), (std::vector<std::uint8_t>{200, 200, 200, 127}));
}

}  // namespace
}  // namespace pavix::library
