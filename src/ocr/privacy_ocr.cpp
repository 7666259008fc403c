#include "ocr/privacy_ocr.h"

#include <algorithm>
#include <utility>

#include "pavix/framework/app.h"
#include "pavix/json/parse.h"
#include "pavix/library/media/picture.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

constexpr std::string_view kWrongForm = "The screenshot arrived in the wrong form.";
constexpr std::string_view kNotAPicture = "only PNG, JPEG and WebP images can be read";
constexpr std::string_view kTimedOut = "OCR did not finish in time.";
constexpr std::string_view kNotResponding = "OCR is not responding. Try again later.";

CommandError ocr_failed(std::string_view message) { return {"ocrFailed", std::string(message)}; }

// One request, shared by the command's task and the reading on the pool.
struct Reading {
    std::string picture;
    std::vector<Area> areas;
    std::optional<Focus> focus;
    std::optional<path> cache;  // the cache folder, when there is one
    path entry;                 // the entry's file in it
    framework::Responder responder;
};

// True when the trimming changed the lines: a count, a text byte by byte or
// a number by exact float equality.
bool lines_differ(std::span<const OcrLine> a, std::span<const OcrLine> b) {
    return !std::ranges::equal(a, b, [](const OcrLine& x, const OcrLine& y) { return x.words == y.words; });
}

// Trims, stores when the lines are new or the trimming changed them, answers.
void answer(const Reading& reading, const std::vector<OcrLine>& lines, bool from_cache) {
    const std::vector<OcrLine> trimmed = trim_lines_by_areas(lines, reading.areas);
    if (reading.cache && (!from_cache || lines_differ(lines, trimmed)))
        store_cached_lines(*reading.cache, reading.entry, trimmed, reading.areas);
    reading.responder.resolve_json_text(ocr_lines_json(trimmed));
}

TextReadingService& text_reading_service(framework::App& app) {
    if (auto* service = app.try_state<TextReadingService>()) return *service;
    app.state().manage(make_text_reading_service(app));  // the first of two racing calls wins
    return *app.try_state<TextReadingService>();
}

std::optional<json::Value> header_json(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    auto parsed = json::parse_json_value_unique_keys(*value);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

bool inside(const Area& area, float cx, float cy) {
    return area.x <= cx && cx <= area.x + area.w && area.y <= cy && cy <= area.y + area.h;
}

}  // namespace

TextReadingService make_text_reading_service(framework::App& app, TextReadingOptions options) {
    auto pool = [&app](std::function<void()> task) { app.runtime().spawn_blocking(std::move(task)); };
    return TextReadingService{.runner = std::make_shared<OcrRunner>(pool, options.max_running),
                              .clock = options.clock,
                              .reader = std::move(options.reader),
                              .engine_limit = options.engine_limit,
                              .picture_limit = options.picture_limit};
}

std::optional<std::string_view> plain_header(const framework::RawBody& body, std::string_view name) {
    const auto found = body.headers.find(name);
    if (found == body.headers.end()) return std::nullopt;
    const std::string_view value = found->second;
    const bool plain = std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
    return plain ? std::optional(value) : std::nullopt;
}

std::vector<Area> parse_areas_header(std::optional<std::string_view> value) {
    const auto parsed = header_json(value);
    if (!parsed || !parsed->as_array()) return {};
    auto areas = json::read_value<std::vector<Area>>(*parsed);
    if (!areas) return {};
    if (areas->size() > kMaxBlurAreas) areas->resize(kMaxBlurAreas);
    return std::move(*areas);
}

std::optional<Focus> parse_focus_header(std::optional<std::string_view> value) {
    const auto parsed = header_json(value);
    if (!parsed) return std::nullopt;
    const auto focus = json::read_value<Focus>(*parsed);
    if (!focus || !(focus->x >= 0 && focus->x <= 100 && focus->y >= 0 && focus->y <= 100)) return std::nullopt;
    return *focus;
}

std::vector<OcrLine> trim_lines_by_areas(std::span<const OcrLine> lines, std::span<const Area> areas) {
    std::vector<OcrLine> kept;
    for (const OcrLine& line : lines) {
        OcrLine out;
        for (const OcrWord& word : line.words) {
            const float cx = word.x + word.w * 0.5f;
            const float cy = word.y + word.h * 0.5f;
            if (std::ranges::none_of(areas, [&](const Area& area) { return inside(area, cx, cy); }))
                out.words.push_back(word);
        }
        if (!out.words.empty()) kept.push_back(std::move(out));
    }
    return kept;
}

std::expected<std::vector<OcrLine>, CommandError> decode_and_ocr_screenshot(
    std::string_view picture, const std::optional<Focus>& focus, const TextReadingService& service,
    std::optional<capture::OcrThread>& abandoned, const std::function<void()>& on_time_out) {
    if (picture.size() > service.picture_limit) return std::unexpected(kScreenshotTooLarge);
    const auto bytes = library::bytes_of(picture);
    const auto format = library::sniff_picture_format(bytes);
    if (!format) return std::unexpected(CommandError{"unsupportedImage", std::string(kNotAPicture)});
    // The pixel count is tested from the header, before any pixel is decoded.
    auto decoded = library::decode_image_limited(bytes, *format, library::kMaxPicturePixels);
    if (!decoded) {
        if (decoded.error() == library::picture_too_large_error(library::kMaxPicturePixels))
            return std::unexpected(kScreenshotTooLarge);
        return std::unexpected(CommandError{"unsupportedImage", std::string(decoded.error().text())});
    }
    const std::uint32_t width = decoded->width;
    const std::uint32_t height = decoded->height;

    // The close-up is made from the RGBA pixels; the engine reads BGRA.
    std::optional<capture::CloseUp> close_up;
    if (focus) close_up = capture::build_ocr_close_up(decoded->pixels, width, height, focus->x, focus->y);
    std::vector<std::uint8_t>& pixels = decoded->pixels;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);

    capture::OcrJob job{.pixels = std::move(pixels), .width = width, .height = height, .close_up = std::move(close_up)};
    auto thread = capture::spawn_ocr_thread("zuvrak-ocr", std::move(job), service.reader);
    if (!thread) return std::unexpected(ocr_failed(thread.error().message()));
    auto outcome = thread->wait_until(*service.clock, platform::deadline_after(*service.clock, service.engine_limit));
    if (!outcome) {
        if (outcome.error() == capture::OcrWaitFailure::timed_out) {
            on_time_out();
            abandoned = std::move(*thread);
            return std::unexpected(ocr_failed(kTimedOut));
        }
        return std::unexpected(ocr_failed(capture::kOcrStoppedUnexpectedly));
    }
    auto lines = capture::ocr_outcome_lines(std::move(*outcome), width, height);
    if (!lines) return std::unexpected(ocr_failed(lines.error()));
    return std::move(*lines);
}

void privacy_ocr(framework::Invoke& call) {
    auto* body = std::get_if<framework::RawBody>(&call.payload);
    if (body == nullptr) return reject(call.responder, {"invalidRequest", std::string(kWrongForm)});
    const TextReadingService service = text_reading_service(*call.app);

    auto reading = std::make_shared<Reading>();
    reading->cache = ocr_cache_folder(*call.app);
    if (reading->cache) prune_ocr_cache(*reading->cache, false, *service.clock);
    reading->areas = parse_areas_header(plain_header(*body, "x-areas"));
    reading->focus = parse_focus_header(plain_header(*body, "x-focus"));
    reading->picture = std::move(body->bytes);
    reading->responder = call.responder;

    if (reading->cache) {
        reading->entry = ocr_cache_entry_path(*reading->cache, reading->picture, reading->focus);
        if (auto cached = load_cached_lines(reading->entry, reading->areas, *service.clock))
            return answer(*reading, *cached, /*from_cache=*/true);
    }

    service.runner->submit(
        [reading, service](OcrRunner::Slot& slot) {
            std::optional<capture::OcrThread> abandoned;  // joined after the answer below
            auto lines = decode_and_ocr_screenshot(reading->picture, reading->focus, service, abandoned,
                                                   [&slot] { slot.mark_stuck(); });
            if (!lines) return reject(reading->responder, lines.error());
            answer(*reading, *lines, /*from_cache=*/false);
        },
        [responder = call.responder] { reject(responder, ocr_failed(kNotResponding)); });
}

}  // namespace pavix::app
