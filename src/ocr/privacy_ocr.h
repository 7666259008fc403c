#pragma once
// Command privacy_ocr: the text of a step's screenshot for the page, which
// uses it to suggest blurs over personal data and to name clicks on elements
// without a name of their own.
//
// Request: the picture file (PNG, JPEG or WebP) as the raw body; the header
// "x-areas" with the step's blur areas (JSON array of Area, in percent) and
// the header "x-focus" with the centre of its highlight (JSON Focus). Bad
// headers only take away the areas or the focus; the first 500 areas count.
// Answer: the compact JSON array of lines {"words": [{"text", "x", "y", "w",
// "h"}]}, boxes in percent with two decimals; words whose centre lies in a
// blur area are never answered. Errors: "invalidRequest" (a JSON body),
// "tooLarge" (more than 62,914,560 bytes or 100,000,000 pixels),
// "unsupportedImage" (not PNG, JPEG or WebP, or damaged), "ocrFailed".
//
// A reading asks the cache (ocr_cache.h) first; on a miss it runs through
// the OcrRunner on the blocking pool (at most two at once), decodes the
// picture, makes the close-up around the focus and has both read on a
// "zuvrak-ocr" thread, waiting at most the engine's time limit.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ocr/ocr_cache.h"
#include "ocr/ocr_runner.h"
#include "pavix/capture/ocr_worker.h"
#include "pavix/framework/invoke.h"
#include "pavix/platform/clock.h"
#include "system/command_error.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

inline constexpr std::size_t kMaxBlurAreas = 500;
// The answer to a screenshot of too many bytes or pixels.
inline const CommandError kScreenshotTooLarge{"tooLarge", "The screenshot is too large to read."};
// The longest a reading waits for the OCR engine.
inline constexpr std::chrono::seconds kOcrTimeLimit{30};

// How text readings run. Made on the first reading with the system's clock
// and engine, unless a test has put its own in place.
struct TextReadingService {
    std::shared_ptr<OcrRunner> runner;
    const platform::Clock* clock = nullptr;
    capture::TextReader reader;
    platform::Clock::Duration engine_limit{};
    std::uint64_t picture_limit = kOcrPictureLimit;  // the most bytes a screenshot may have
};

struct TextReadingOptions {
    const platform::Clock* clock = &platform::system_clock();
    capture::TextReader reader = capture::system_text_reader();
    platform::Clock::Duration engine_limit = kOcrTimeLimit;
    std::size_t max_running = 2;
    std::uint64_t picture_limit = kOcrPictureLimit;
};

// A service whose readings run on the application's blocking pool.
[[nodiscard]] TextReadingService make_text_reading_service(framework::App& app, TextReadingOptions options = {});

// The value of a request header when it holds only tabs and the bytes 32 to
// 126; nothing otherwise or when it is missing.
[[nodiscard]] std::optional<std::string_view> plain_header(const framework::RawBody& body, std::string_view name);
// The first 500 areas of an "x-areas" value; none when it is missing or is
// not a JSON array of areas (a missing, doubled or non-number member, or
// anything after the array).
[[nodiscard]] std::vector<Area> parse_areas_header(std::optional<std::string_view> value);
// The focus of an "x-focus" value; nothing when it is missing, malformed, or
// either coordinate lies outside 0 to 100.
[[nodiscard]] std::optional<Focus> parse_focus_header(std::optional<std::string_view> value);

// The lines without the words whose centre lies inside one of the areas
// (edges included; an area of negative width or height holds no point), and
// without the lines left with no word.
[[nodiscard]] std::vector<OcrLine> trim_lines_by_areas(std::span<const OcrLine> lines, std::span<const Area> areas);

// Decodes the picture and reads it (and, with a focus, its close-up) on a
// "zuvrak-ocr" thread, waiting at most the service's engine limit. On a
// time-out `on_time_out` is called first and the engine's thread is moved to
// `abandoned`, whose owner joins it once the request is answered.
[[nodiscard]] std::expected<std::vector<OcrLine>, CommandError> decode_and_ocr_screenshot(
    std::string_view picture, const std::optional<Focus>& focus, const TextReadingService& service,
    std::optional<capture::OcrThread>& abandoned, const std::function<void()>& on_time_out);

void privacy_ocr(framework::Invoke& call);

}  // namespace pavix::app
