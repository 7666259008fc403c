// Covering secret values in a step screenshot, found by reading it with OCR.

#include <algorithm>

#include "pavix/base/saturating.h"
#include "pavix/capture/secrets.h"
#include "pavix/text/unicode.h"

namespace pavix::capture {

namespace {

// A covered word's box reaches this many pixels beyond the recognised one on
// every side, so that anti-aliased edges of the glyphs go too.
constexpr double kCoverMargin = 3.0;

std::string without_white_space(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t pos = 0; pos < value.size(); ++pos) {
        // A malformed byte, or one inside a character, is kept as it is.
        if (const std::size_t space = text::white_space_length_at(value, pos))
            pos += space - 1;
        else
            out.push_back(value[pos]);
    }
    return out;
}

// A box edge from the engine's fractional pixels: cut to a whole number
// toward zero, never negative, never beyond `limit`. Coordinates come from
// outside, so NaN, infinities and huge values are clamped before they become
// integers.
std::uint32_t edge(double value, std::uint32_t limit) noexcept {
    const auto whole = base::saturating_cast<std::int64_t>(value);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(whole, 0, limit));
}

// Fills the word's widened box with the average colour of what it covers.
void cover_word(ScreenshotView shot, const RecognizedWord& word) {
    const double x = word.x, y = word.y;
    const std::uint32_t left = edge(x - kCoverMargin, shot.width);
    const std::uint32_t top = edge(y - kCoverMargin, shot.height);
    const std::uint32_t right = edge(x + static_cast<double>(word.width) + kCoverMargin, shot.width);
    const std::uint32_t bottom = edge(y + static_cast<double>(word.height) + kCoverMargin, shot.height);
    if (right <= left || bottom <= top) return;

    const std::size_t stride = std::size_t{shot.width} * 4;
    std::uint64_t sums[3] = {0, 0, 0};
    for (std::uint32_t row = top; row < bottom; ++row) {
        const std::uint8_t* pixel = shot.rgba.data() + row * stride + std::size_t{left} * 4;
        for (std::uint32_t column = left; column < right; ++column, pixel += 4)
            for (int channel = 0; channel < 3; ++channel) sums[channel] += pixel[channel];
    }
    const std::uint64_t count = std::uint64_t{right - left} * (bottom - top);
    const std::uint8_t average[3] = {static_cast<std::uint8_t>(sums[0] / count),
                                     static_cast<std::uint8_t>(sums[1] / count),
                                     static_cast<std::uint8_t>(sums[2] / count)};
    for (std::uint32_t row = top; row < bottom; ++row) {
        std::uint8_t* pixel = shot.rgba.data() + row * stride + std::size_t{left} * 4;
        for (std::uint32_t column = left; column < right; ++column, pixel += 4) {
            pixel[0] = average[0];
            pixel[1] = average[1];
            pixel[2] = average[2];
            pixel[3] = 255;
        }
    }
}

// Covers every word of the line that overlaps an occurrence of the needle;
// answers whether there was one.
bool cover_in_line(ScreenshotView shot, const RecognizedLine& line, std::string_view needle) {
    std::string line_text;
    std::vector<std::size_t> word_starts;
    for (const auto& word : line.words) {
        word_starts.push_back(line_text.size());
        line_text += word.text;
    }
    word_starts.push_back(line_text.size());

    bool found = false;
    for (std::size_t at = line_text.find(needle); at != std::string::npos;
         at = line_text.find(needle, at + needle.size())) {
        found = true;
        const std::size_t end = at + needle.size();
        for (std::size_t w = 0; w < line.words.size(); ++w)
            if (word_starts[w] < end && at < word_starts[w + 1]) cover_word(shot, line.words[w]);
    }
    return found;
}

}  // namespace

bool cover_secrets_in_screenshot(ScreenshotView screenshot, std::span<const std::string> secrets,
                                 TextRecognizer& recognizer) {
    std::vector<std::string> needles;
    for (const auto& secret : secrets)
        if (auto needle = without_white_space(secret); !needle.empty()) needles.push_back(std::move(needle));
    if (needles.empty()) return true;

    const std::uint64_t expected_size =
        base::saturating_mul<std::uint64_t>(std::uint64_t{screenshot.width} * screenshot.height, 4);
    if (screenshot.rgba.size() != expected_size) return false;

    std::vector<std::uint8_t> bgra(screenshot.rgba.begin(), screenshot.rgba.end());
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    const auto lines = recognizer.recognize_text(bgra, screenshot.width, screenshot.height);
    if (!lines) return false;

    bool every_one_seen = true;
    for (const auto& needle : needles) {
        bool seen = false;
        for (const auto& line : *lines) seen |= cover_in_line(screenshot, line, needle);
        every_one_seen &= seen;
    }
    return every_one_seen;
}

}  // namespace pavix::capture
