#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pavix/capture/secrets.h"

namespace pavix::capture {
namespace {

// Stands in for the OCR engine: answers scripted lines (or a failure) and
// keeps what it was given.
class FakeRecognizer final : public TextRecognizer {
public:
    std::expected<std::vector<RecognizedLine>, RecognitionError> answer = std::vector<RecognizedLine>{};
    int calls = 0;
    std::vector<std::uint8_t> seen_pixels;
    std::uint32_t seen_width = 0, seen_height = 0;

    std::expected<std::vector<RecognizedLine>, RecognitionError> recognize_text(std::span<const std::uint8_t> bgra,
                                                                                std::uint32_t width,
                                                                                std::uint32_t height) override {
        ++calls;
        seen_pixels.assign(bgra.begin(), bgra.end());
        seen_width = width;
        seen_height = height;
        return answer;
    }
};

// A picture whose every pixel differs, so a covered area shows.
struct Picture {
    std::uint32_t width = 40, height = 20;
    std::vector<std::uint8_t> rgba;

    Picture() {
        rgba.resize(std::size_t{width} * height * 4);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* p = pixel(x, y);
                p[0] = static_cast<std::uint8_t>(x * 5);
                p[1] = static_cast<std::uint8_t>(y * 10);
                p[2] = static_cast<std::uint8_t>(x + y);
                p[3] = 7;
            }
    }
    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return rgba.data() + offset(x, y); }
    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const { return rgba.data() + offset(x, y); }
    std::size_t offset(std::uint32_t x, std::uint32_t y) const { return (std::size_t{y} * width + x) * 4; }
    ScreenshotView view() { return {rgba, width, height}; }
    // Whether the pixel was painted over (the original alpha is 7).
    bool covered(std::uint32_t x, std::uint32_t y) { return pixel(x, y)[3] == 255; }
};

RecognizedWord word(std::string text, float x, float y = 5, float width = 4, float height = 4) {
    return {std::move(text), x, y, width, height};
}

TEST(CoverSecretsInScreenshot, CoversANeedleSpanningSeveralWords) {
    Picture picture;
    const Picture original;
    FakeRecognizer ocr;
    // The secret "ab cd12" shows as the words "xab", "cd" and "12y" (the
    // engine's line has no spaces); "other" does not overlap it.
    ocr.answer = std::vector<RecognizedLine>{{{word("xab", 3), word("cd", 12), word("12y", 20), word("other", 30)}}};
    const std::vector<std::string> secrets = {"ab cd12"};
    EXPECT_TRUE(cover_secrets_in_screenshot(picture.view(), secrets, ocr));
    EXPECT_EQ(ocr.calls, 1);

    // Word boxes widened by 3 pixels: "xab" covers x 0..9, "cd" 9..18,
    // "12y" 17..26, rows 2..11.
    for (const std::uint32_t x : {0u, 9u, 18u, 26u}) EXPECT_TRUE(picture.covered(x, 2)) << x;
    EXPECT_FALSE(picture.covered(27, 5));
    EXPECT_FALSE(picture.covered(5, 12));
    // "other" stays as it was.
    EXPECT_EQ(std::vector<std::uint8_t>(picture.pixel(27, 5), picture.pixel(0, 6)),
              std::vector<std::uint8_t>(original.pixel(27, 5), original.pixel(0, 6)));
}

TEST(CoverSecretsInScreenshot, FillsABoxWithItsAverageColour) {
    Picture picture;
    FakeRecognizer ocr;
    ocr.answer = std::vector<RecognizedLine>{{{word("k3y", 4.9f, 4.2f, 1.5f, 0.5f)}}};
    const std::vector<std::string> secrets = {"k3y"};
    ASSERT_TRUE(cover_secrets_in_screenshot(picture.view(), secrets, ocr));
    // left = 1 (1.9 cut), top = 1, right = 9 (9.4), bottom = 7 (7.7): columns 1..8, rows 1..6.
    const Picture original;
    std::uint64_t sums[3] = {};
    for (std::uint32_t y = 1; y < 7; ++y)
        for (std::uint32_t x = 1; x < 9; ++x)
            for (int c = 0; c < 3; ++c) sums[c] += original.pixel(x, y)[c];
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const bool inside = x >= 1 && x < 9 && y >= 1 && y < 7;
            ASSERT_EQ(picture.covered(x, y), inside) << x << "," << y;
            if (!inside) continue;
            for (int c = 0; c < 3; ++c) EXPECT_EQ(picture.pixel(x, y)[c], sums[c] / 48);
        }
}

TEST(CoverSecretsInScreenshot, HandsTheEngineABgraCopy) {
    Picture picture;
    const Picture original;
    FakeRecognizer ocr;
    const std::vector<std::string> secrets = {"abc"};
    EXPECT_FALSE(cover_secrets_in_screenshot(picture.view(), secrets, ocr));  // nothing recognised
    ASSERT_EQ(ocr.seen_pixels.size(), original.rgba.size());
    EXPECT_EQ(ocr.seen_width, 40u);
    EXPECT_EQ(ocr.seen_height, 20u);
    for (std::size_t i = 0; i < original.rgba.size(); i += 4) {
        ASSERT_EQ(ocr.seen_pixels[i], original.rgba[i + 2]);
        ASSERT_EQ(ocr.seen_pixels[i + 1], original.rgba[i + 1]);
        ASSERT_EQ(ocr.seen_pixels[i + 2], original.rgba[i]);
        ASSERT_EQ(ocr.seen_pixels[i + 3], original.rgba[i + 3]);
    }
    EXPECT_EQ(picture.rgba, original.rgba);
}

TEST(CoverSecretsInScreenshot, EngineFailureAnswersFalseAndLeavesThePixels) {
    Picture picture;
    const Picture original;
    FakeRecognizer ocr;
    ocr.answer = std::unexpected(RecognitionError{"the image is larger than the engine accepts"});
    const std::vector<std::string> secrets = {"hunter22"};
    EXPECT_FALSE(cover_secrets_in_screenshot(picture.view(), secrets, ocr));
    EXPECT_EQ(ocr.calls, 1);
    EXPECT_EQ(picture.rgba, original.rgba);
}

TEST(CoverSecretsInScreenshot, WithoutNeedlesAnswersTrueWithoutReading) {
    for (const std::vector<std::string>& secrets :
         {std::vector<std::string>{}, std::vector<std::string>{"", " \t", "\u00a0\u3000"}}) {
        Picture picture;
        FakeRecognizer ocr;
        EXPECT_TRUE(cover_secrets_in_screenshot(picture.view(), secrets, ocr));
        EXPECT_EQ(ocr.calls, 0);
    }
}

TEST(CoverSecretsInScreenshot, ABufferOfTheWrongSizeIsNotRead) {
    Picture picture;
    picture.rgba.pop_back();
    FakeRecognizer ocr;
    const std::vector<std::string> secrets = {"abc"};
    EXPECT_FALSE(cover_secrets_in_screenshot(picture.view(), secrets, ocr));
    EXPECT_EQ(ocr.calls, 0);
}

TEST(CoverSecretsInScreenshot, AnswersFalseWhenOneSecretIsMissingButCoversTheOthers) {
    Picture picture;
    FakeRecognizer ocr;
    ocr.answer = std::vector<RecognizedLine>{{{word("seen", 3)}}, {{word("x", 20), word("seen", 30)}}};
    const std::vector<std::string> secrets = {"seen", "gone"};
    EXPECT_FALSE(cover_secrets_in_screenshot(picture.view(), secrets, ocr));
    EXPECT_TRUE(picture.covered(3, 5));   // first line
    EXPECT_TRUE(picture.covered(31, 5));  // second line
    EXPECT_FALSE(picture.covered(20, 5));
}

TEST(CoverSecretsInScreenshot, ClampsBoxesFromTheEngine) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Picture picture;
    FakeRecognizer ocr;
    ocr.answer = std::vector<RecognizedLine>{{{
        word("s", -50, -50, 10, 10),        // off the top left: nothing left to cover
        word("s", 1e30f, 5),                // far right
        word("s", kNan, kNan, kNan, kNan),  // NaN becomes 0: a box of nothing
        word("s", -1e30f, 2, 2e30f, 1),     // from the left edge to the right edge
        word("s", kInf, 0, kInf, kInf),     // starts beyond the right edge
        word("s", 0, -kInf, 1, kInf),       // -inf + inf is NaN: a box of nothing
        word("s", 38, 18, 100, 100),        // runs over the bottom right corner
    }}};
    const std::vector<std::string> secrets = {"s"};
    EXPECT_TRUE(cover_secrets_in_screenshot(picture.view(), secrets, ocr));
    EXPECT_TRUE(picture.covered(0, 0));  // the full-width band, rows 0..5
    EXPECT_TRUE(picture.covered(39, 5));
    EXPECT_FALSE(picture.covered(0, 6));
    EXPECT_TRUE(picture.covered(39, 19));  // the corner box, from column 35 and row 15
    EXPECT_TRUE(picture.covered(35, 15));
    EXPECT_FALSE(picture.covered(34, 15));
}

}  // namespace
}  // namespace pavix::capture
