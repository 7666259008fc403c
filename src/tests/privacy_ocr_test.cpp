// privacy_ocr and privacy_clear_ocr_cache through the dispatcher: raw body
// and headers in, exact JSON or CommandError out, with the simulated OCR
// engine and the cache in a temporary app-data folder.

#include "ocr/privacy_ocr.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "app_fixture.h"
#include "pavix/json/parse.h"
#include "pavix/library/media/webp.h"
#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/sim/scenario.h"
#include "shell/app_folder.h"
#include "support/library_files.h"
#include "support/picture_files.h"
#include "support/temp_folder.h"

namespace pavix::app {
namespace {

using framework::Answer;
using library::testing::names_in;
using library::testing::read_text;
using library::testing::TempFolder;
using library::testing::write_text;

constexpr std::string_view kWrongForm =
    R"({"code":"invalidRequest","message":"The screenshot arrived in the wrong form."})";
constexpr std::string_view kTooLarge = R"({"code":"tooLarge","message":"The screenshot is too large to read."})";

// A 200 × 100 screenshot: the engine's boxes in its pixels are percent × 2
// across and percent × 1 down.
std::string screenshot(std::uint8_t red = 200, std::uint8_t green = 200, std::uint8_t blue = 200) {
    return library::testing::png_of(library::testing::solid_picture(200, 100, red, green, blue));
}

win32::sim::OcrWordDesc word_at(std::string text, float x_percent, float y_percent, float w_percent, float h_percent) {
    return {std::move(text), {x_percent * 2, y_percent, w_percent * 2, h_percent}};
}

framework::Payload raw(std::string bytes, std::map<std::string, std::string, std::less<>> headers = {}) {
    return framework::RawBody{std::move(bytes), std::move(headers)};
}

class PrivacyOcrTest : public ::testing::Test {
protected:
    PrivacyOcrTest() {
        // An installed copy whose app-data folder lies under APPDATA.
        desktop_.set_environment("APPDATA", app_data_.path().string());
        reset_app_folders_for_testing(PortableProbe{.installer_kind = "msi"});
        // Two lines: "Hello" (10..20 across, 10..20 down) and "world",
        // then "Second" on a line of its own.
        desktop_.set_ocr({.lines = {{.words = {word_at("Hello", 10, 10, 10, 10), word_at("world", 30, 10, 10, 10)}},
                                    {.words = {word_at("Second", 10, 50, 20, 10)}}}});
    }

    ~PrivacyOcrTest() override { reset_app_folders_for_testing(); }

    Answer call(std::string command, framework::Payload payload) {
        return framework::call_as_page(*app_, std::move(command), "main", std::move(payload));
    }
    Answer read(std::string picture, std::map<std::string, std::string, std::less<>> headers = {}) {
        return call("privacy_ocr", raw(std::move(picture), std::move(headers)));
    }
    std::size_t engine_calls() const { return desktop_.calls("OcrEngine.RecognizeAsync"); }
    std::filesystem::path cache() const { return app_data_.path() / "Zuvrak" / "Pavix" / "ocr"; }
    std::vector<std::string> entries() const {
        return std::filesystem::exists(cache()) ? names_in(cache()) : std::vector<std::string>{};
    }
    // Replaces the reading service before the first reading.
    void use_service(TextReadingOptions options) {
        ASSERT_TRUE(app_->state().manage(make_text_reading_service(*app_, std::move(options))));
    }

    win32::sim::Desktop desktop_;
    TempFolder app_data_;
    testing::Services services_;
    std::unique_ptr<framework::App> app_ = testing::make_app(services_, testing::all_to_main());
};

constexpr std::string_view kAllWords = R"([{"words":[{"text":"Hello","x":10.0,"y":10.0,"w":10.0,"h":10.0},)"
                                       R"({"text":"world","x":30.0,"y":10.0,"w":10.0,"h":10.0}]},)"
                                       R"({"words":[{"text":"Second","x":10.0,"y":50.0,"w":20.0,"h":10.0}]}])";

TEST_F(PrivacyOcrTest, AnswersTheLinesInPercentAsCompactJson) {
    const std::string picture = screenshot(10, 20, 30);
    const Answer answer = read(picture);
    EXPECT_EQ(answer.kind, Answer::Kind::value);
    EXPECT_EQ(answer.body, kAllWords);
    EXPECT_EQ(engine_calls(), 1u);
    const std::string entry = ocr_cache_key(picture) + ".json";
    EXPECT_EQ(entries(), std::vector<std::string>{entry});
    EXPECT_EQ(read_text(cache() / entry), fmt::format(R"({{"lines":{},"trimmed_by":[]}})", kAllWords));

    // The engine was given the picture in blue, green, red, alpha.
    const auto given = desktop_.last_ocr_picture();
    ASSERT_TRUE(given);
    EXPECT_EQ(given->width, 200);
    EXPECT_EQ(given->height, 100);
    EXPECT_EQ(std::vector<std::uint8_t>(given->bgra.begin(), given->bgra.begin() + 4),
              (std::vector<std::uint8_t>{30, 20, 10, 255}));
}

TEST_F(PrivacyOcrTest, RefusesAJsonBodyWhateverItHolds) {
    const Answer answer = call("privacy_ocr", testing::json_args(R"({"x-areas":"[]"})"));
    EXPECT_EQ(answer.kind, Answer::Kind::error_value);
    EXPECT_EQ(answer.body, kWrongForm);
    EXPECT_EQ(engine_calls(), 0u);
    EXPECT_TRUE(entries().empty());
}

TEST_F(PrivacyOcrTest, RefusesPicturesTooLargeBeforeDecodingThem) {
    // Through a smaller byte limit: exactly the limit passes the size test
    // (and is no picture); one more byte does not.
    constexpr std::uint64_t kSmallLimit = 1'000;
    use_service({.picture_limit = kSmallLimit});
    std::string limit(kSmallLimit, 'x');
    EXPECT_EQ(read(limit).body,
              R"({"code":"unsupportedImage","message":"only PNG, JPEG and WebP images can be read"})");
    limit.push_back('x');
    EXPECT_EQ(read(std::move(limit)).body, kTooLarge);

    // 10,000 × 10,000 passes the pixel test (its missing pixels fail the
    // decoding); 10,000 × 10,001 is refused from its header alone.
    const Answer at_limit = read(library::testing::png_header_only(10'000, 10'000));
    EXPECT_TRUE(at_limit.body.starts_with(R"({"code":"unsupportedImage","message":"the image is damaged)"))
        << at_limit.body;
    EXPECT_EQ(read(library::testing::png_header_only(10'000, 10'001)).body, kTooLarge);
    EXPECT_EQ(engine_calls(), 0u);
    EXPECT_TRUE(entries().empty()) << "nothing is stored for a failure";
}

TEST_F(PrivacyOcrTest, TheByteLimitIs60MiB) {
    EXPECT_EQ(read(std::string(62'914'561, 'x')).body, kTooLarge);
    EXPECT_EQ(engine_calls(), 0u);
}

TEST_F(PrivacyOcrTest, RefusesWhatIsNoPngJpegOrWebP) {
    const std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
    for (const std::string& body : {gif, std::string("BM\x3a\x00\x00\x00", 6), std::string("\x17\x99random bytes")}) {
        SCOPED_TRACE(body);
        const Answer answer = read(body);
        EXPECT_EQ(answer.kind, Answer::Kind::error_value);
        EXPECT_TRUE(answer.body.starts_with(R"({"code":"unsupportedImage",)")) << answer.body;
    }
    EXPECT_TRUE(read(screenshot().substr(0, 60)).body.starts_with(R"({"code":"unsupportedImage",)"));
    EXPECT_TRUE(
        read(library::testing::jpeg_of(library::testing::solid_picture(200, 100, 9, 9, 9))).body.starts_with("[{"));
}

TEST_F(PrivacyOcrTest, IgnoresBadHeaders) {
    const char* bad_areas[] = {
        R"([{"x":0,"y":0,"w":100}])",                                  // no "h"
        R"([{"x":0,"y":0,"w":100,"h":100,"x":1}])",                    // a key given twice
        R"([{"x":0,"y":0,"w":100,"h":"100"}])",                        // not a number
        R"([[0,0,100]])",                                              // three numbers
        R"({"x":0,"y":0,"w":100,"h":100})",                            // not an array
        R"([{"x":0,"y":0,"w":100,"h":100}] [])",                       // something after the array
        "[{\"x\":0,\"y\":0,\"w\":100,\"h\":100,\"n\":\"\xc3\xa9\"}]",  // a byte above 126
        "[{\"x\":0,\"y\":0,\"w\":100,\"h\":100}]\n",                   // a line feed
        "",
    };
    const std::string picture = screenshot();
    for (const char* areas : bad_areas) {
        SCOPED_TRACE(areas);
        EXPECT_EQ(read(picture, {{"x-areas", areas}}).body, kAllWords);
    }
    // A good header: an area as an object with another member, and one as an array.
    EXPECT_EQ(read(picture, {{"x-areas", "[{\"x\":0,\"y\":0,\t\"w\":100,\"h\":30,\"id\":7}, [0,40,100,30]]"}}).body,
              "[]");
    EXPECT_EQ(engine_calls(), 1u) << "every request read the one cached entry";
}

TEST_F(PrivacyOcrTest, AFocusOutsideThePictureIsNoFocus) {
    const std::string picture = screenshot();
    const std::string key = ocr_cache_key(picture);
    for (const char* focus : {R"({"x":100.5,"y":50})", R"({"x":-1,"y":20})", R"({"x":50})", R"([50,50,1])",
                              R"({"x":50,"y":50,"y":50})", "\xff"}) {
        SCOPED_TRACE(focus);
        EXPECT_EQ(read(picture, {{"x-focus", focus}}).body, kAllWords);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{key + ".json"});
    EXPECT_EQ(engine_calls(), 1u) << "no close-up was read";

    // (100, 100) is valid, and so is the array form: each focus reads a
    // close-up, the second call of each reading.
    read(picture, {{"x-focus", R"({"x":100,"y":100,"other":true})"}});
    read(picture, {{"x-focus", "[12.34, 45]"}});
    EXPECT_EQ(engine_calls(), 5u);
    EXPECT_EQ(entries(),
              (std::vector<std::string>{key + "-at-100.0-100.0.json", key + "-at-12.3-45.0.json", key + ".json"}));
}

TEST_F(PrivacyOcrTest, TrimsWordsUnderTheFirst500AreasEdgesIncluded) {
    const std::string picture = screenshot();
    // "Hello" has its centre at (15, 15), "world" at (35, 15), "Second" at (20, 55).
    struct Case {
        const char* name;
        std::string areas;
        std::string_view answer;
    };
    std::string far_away;
    for (int i = 0; i < 500; ++i) far_away += R"({"x":90,"y":90,"w":1,"h":1},)";
    const Case cases[] = {
        {"the centre on the right and bottom edges", R"([{"x":5,"y":5,"w":10,"h":10}])",
         R"([{"words":[{"text":"world","x":30.0,"y":10.0,"w":10.0,"h":10.0}]},)"
         R"({"words":[{"text":"Second","x":10.0,"y":50.0,"w":20.0,"h":10.0}]}])"},
        {"the centre on the left and top edges", R"([{"x":15,"y":15,"w":1,"h":1}])",
         R"([{"words":[{"text":"world","x":30.0,"y":10.0,"w":10.0,"h":10.0}]},)"
         R"({"words":[{"text":"Second","x":10.0,"y":50.0,"w":20.0,"h":10.0}]}])"},
        {"a line left without words goes", R"([{"x":0,"y":40,"w":100,"h":30}])",
         R"([{"words":[{"text":"Hello","x":10.0,"y":10.0,"w":10.0,"h":10.0},)"
         R"({"text":"world","x":30.0,"y":10.0,"w":10.0,"h":10.0}]}])"},
        {"a negative width holds no point", R"([{"x":25,"y":5,"w":-20,"h":20}])", kAllWords},
        {"the 501st area is ignored", "[" + far_away + R"({"x":0,"y":0,"w":100,"h":100}])", kAllWords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(picture, {{"x-areas", c.areas}}).body, c.answer);
    }
    const std::string stored = read_text(cache() / (ocr_cache_key(picture) + ".json"));
    EXPECT_EQ(stored.find(R"("w":100.0)"), std::string::npos) << "the 501st area is not stored either";
}

TEST_F(PrivacyOcrTest, ServesTheCacheAndRewritesItOnlyWhenTheTrimmingChanges) {
    const std::string picture = screenshot();
    const std::string entry = ocr_cache_key(picture) + ".json";
    const std::string area_a = R"({"x":5,"y":5,"w":10,"h":10})";    // covers "Hello"
    const std::string area_b = R"({"x":0,"y":40,"w":100,"h":30})";  // covers "Second"
    const std::string answer_a = read(picture, {{"x-areas", "[" + area_a + "]"}}).body;
    EXPECT_EQ(engine_calls(), 1u);

    // The same request again: served, no engine call, not rewritten.
    std::filesystem::last_write_time(cache() / entry,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const std::string first_entry = read_text(cache() / entry);
    EXPECT_EQ(read(picture, {{"x-areas", "[" + area_a + "]"}}).body, answer_a);
    EXPECT_EQ(engine_calls(), 1u);
    EXPECT_EQ(read_text(cache() / entry), first_entry);
    EXPECT_GT(std::filesystem::last_write_time(cache() / entry),
              std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1))
        << "serving touched the entry";

    // One more area: served from the cache, trimmed again and stored with both.
    EXPECT_EQ(read(picture, {{"x-areas", "[" + area_b + "," + area_a + "]"}}).body,
              R"([{"words":[{"text":"world","x":30.0,"y":10.0,"w":10.0,"h":10.0}]}])");
    EXPECT_EQ(engine_calls(), 1u);
    EXPECT_EQ(read_text(cache() / entry),
              R"({"lines":[{"words":[{"text":"world","x":30.0,"y":10.0,"w":10.0,"h":10.0}]}],)"
              R"("trimmed_by":[{"x":0.0,"y":40.0,"w":100.0,"h":30.0},{"x":5.0,"y":5.0,"w":10.0,"h":10.0}]})");

    // Fewer areas than the entry was trimmed by: read again.
    EXPECT_EQ(read(picture).body, kAllWords);
    EXPECT_EQ(engine_calls(), 2u);
}

TEST_F(PrivacyOcrTest, AnEntryWithoutItsAreasIsReplacedAfterTheReading) {
    const std::string picture = screenshot();
    const auto entry = cache() / (ocr_cache_key(picture) + ".json");
    write_text(entry, R"({"lines":[]})");
    EXPECT_EQ(read(picture).body, kAllWords);
    EXPECT_EQ(engine_calls(), 1u);
    EXPECT_EQ(read_text(entry), fmt::format(R"({{"lines":{},"trimmed_by":[]}})", kAllWords));
}

TEST_F(PrivacyOcrTest, APictureWithoutTextStoresAnEmptyEntry) {
    desktop_.set_ocr({});
    const std::string picture = screenshot();
    EXPECT_EQ(read(picture).body, "[]");
    EXPECT_EQ(read_text(cache() / (ocr_cache_key(picture) + ".json")), R"({"lines":[],"trimmed_by":[]})");
}

TEST_F(PrivacyOcrTest, EngineFailuresAreOcrFailed) {
    desktop_.set_ocr({.language_installed = false});
    EXPECT_EQ(
        read(screenshot(), {{"x-focus", R"({"x":50,"y":50})"}}).body,
        R"json({"code":"ocrFailed","message":"Windows call failed: The operation completed successfully. (HRESULT(0x00000000))"})json");
    EXPECT_TRUE(entries().empty());

    // Only the close-up failing loses nothing but the close-up.
    desktop_.set_ocr({.lines = {{.words = {word_at("Hello", 10, 10, 10, 10)}}}});
    desktop_.fail("OcrEngine.RecognizeAsync", 0x80004005, /*after=*/1);
    EXPECT_EQ(read(screenshot(), {{"x-focus", R"({"x":50,"y":50})"}}).body,
              R"([{"words":[{"text":"Hello","x":10.0,"y":10.0,"w":10.0,"h":10.0}]}])");
}

TEST_F(PrivacyOcrTest, AFaultOnTheReadingThreadIsOcrFailed) {
    use_service({.reader = [](std::span<const std::uint8_t>, std::uint32_t,
                              std::uint32_t) -> std::expected<std::vector<OcrLine>, capture_win32::Win32Error> {
        throw std::runtime_error("the engine broke");
    }});
    EXPECT_EQ(read(screenshot()).body, R"({"code":"ocrFailed","message":"OCR stopped unexpectedly."})");
    EXPECT_TRUE(entries().empty());
}

// Readings run on the blocking pool, two at once, each waiting at most the
// engine's time limit; the command's workers stay free for other commands.
TEST_F(PrivacyOcrTest, AHangingEngineStallsNoOtherCommand) {
    platform::ManualClock clock;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> engine_runs = 0;
    use_service({.clock = &clock,
                 .reader = [&, released](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t)
                     -> std::expected<std::vector<OcrLine>, capture_win32::Win32Error> {
                     ++engine_runs;
                     released.wait();
                     return std::vector<OcrLine>{{{{"Late", 20, 10, 20, 10}}}};
                 }});
    std::vector<std::future<Answer>> hung;
    for (std::uint8_t shade : {1, 2, 3, 4})
        hung.push_back(std::async(std::launch::async, [this, shade] { return read(screenshot(shade)); }));
    while (engine_runs < 2 || clock.waiters() < 2) std::this_thread::yield();

    EXPECT_EQ(call("privacy_clear_ocr_cache", testing::json_args("{}")).body, "null") << "answered meanwhile";
    EXPECT_EQ(engine_runs, 2) << "at most two readings at once";

    clock.advance(kOcrTimeLimit + std::chrono::seconds(1));
    std::vector<std::string> answers;
    for (auto& answer : hung) answers.push_back(answer.get().body);
    std::sort(answers.begin(), answers.end());
    const std::string not_responding = R"({"code":"ocrFailed","message":"OCR is not responding. Try again later."})";
    const std::string timed_out = R"({"code":"ocrFailed","message":"OCR did not finish in time."})";
    EXPECT_EQ(answers, (std::vector<std::string>{timed_out, timed_out, not_responding, not_responding}));
    EXPECT_EQ(engine_runs, 2);
    EXPECT_TRUE(entries().empty());

    // Once the engine answers again (and its two readings have ended), so do
    // new readings.
    release.set_value();
    Answer after;
    do {
        std::this_thread::yield();
        after = read(screenshot(5));
    } while (after.body == not_responding);
    EXPECT_EQ(after.body, R"([{"words":[{"text":"Late","x":10.0,"y":10.0,"w":10.0,"h":10.0}]}])");
}

TEST_F(PrivacyOcrTest, ClearingTheCacheDeletesEveryEntryButNoFolder) {
    EXPECT_EQ(call("privacy_clear_ocr_cache", testing::json_args("{}")).body, "null");
    EXPECT_FALSE(std::filesystem::exists(cache())) << "nothing is created";

    const std::string picture = screenshot();
    read(picture);
    read(picture, {{"x-focus", "[1,2]"}});
    write_text(cache() / "kept" / "inner.json", "{}");
    std::filesystem::last_write_time(cache() / (ocr_cache_key(picture) + ".json"),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::days(900));
    EXPECT_EQ(call("privacy_clear_ocr_cache", testing::json_args("{}")).body, "null");
    EXPECT_EQ(entries(), std::vector<std::string>{"kept"});
    EXPECT_EQ(names_in(cache() / "kept"), std::vector<std::string>{"inner.json"});
}

}  // namespace
}  // namespace pavix::app

namespace pavix::app {
namespace {

// The burn-in forgets what was read from the originals it deletes: text
// under a burned-in blur must not stay readable in the cache.
TEST_F(PrivacyOcrTest, BurningInBlurForgetsTheOriginalsReadings) {
    TempFolder library;
    const auto guide = library::testing::make_guide(library.path(), "g1");
    const auto original = library::encode_frame_webp(library::testing::solid_picture(200, 100, 90, 90, 90),
                                                     library::FrameEncoding::Lossless);
    ASSERT_TRUE(original);
    write_text(guide / "media" / "orig.webp", original->bytes);
    write_text(guide / "steps" / "a.json",
               R"({"id": "a", "media": {"id": "orig"}, "redactions": [{"x": 10, "y": 10, "w": 10, "h": 10}]})");
    const std::string other = screenshot();
    read(original->bytes);
    read(original->bytes, {{"x-focus", "[15,15]"}});
    read(other);
    ASSERT_EQ(entries().size(), 3u);

    EXPECT_EQ(
        library::apply_redactions(library.path(), "g1", library::default_file_system(), forget_cached_readings(*app_))
            .value(),
        1u);
    EXPECT_EQ(entries(), std::vector<std::string>{ocr_cache_key(other) + ".json"});
}

// The texts of privacy_ocr's answer, line by line.
std::vector<std::vector<std::string>> texts_of(std::string_view answer) {
    std::vector<std::vector<std::string>> texts;
    const auto lines = json::parse_json_value(answer);
    EXPECT_TRUE(lines && lines->is_array()) << answer;
    if (!lines || !lines->is_array()) return texts;
    for (const json::Value& line : *lines->as_array()) {
        auto& words = texts.emplace_back();
        for (const json::Value& word : *line["words"].as_array()) words.emplace_back(*word["text"].as_str());
    }
    return texts;
}

// A step screenshot of the form scenario's window, stored as a recording
// stores it (lossy WebP), reads as the words drawn on it, each where it was
// drawn; a blur area takes its words out of the answer, and once the blur is
// burned into the picture those words cannot be read from it at all.
TEST_F(PrivacyOcrTest, AStoredScreenshotOfTheScreenReadsAsTheWordsDrawnOnIt) {
    desktop_.set_ocr({});
    auto scenario = win32::sim::Scenario::load(std::filesystem::path(__FILE__).parent_path().parent_path() /
                                               "recorder" / "tests" / "scenarios" / "form_recording.json");
    ASSERT_TRUE(scenario) << scenario.error();
    scenario->build(desktop_);
    std::vector<win32::BYTE> pixels;
    ASSERT_TRUE(win32::grab_screen_area({200, 150, 720, 430}, pixels));
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);  // to RGBA
    const auto stored = library::encode_frame_webp({.width = 520, .height = 280, .pixels = std::move(pixels)},
                                                   library::FrameEncoding::Lossy);
    ASSERT_TRUE(stored);

    using Texts = std::vector<std::vector<std::string>>;
    const Texts all = {{"New", "employee", "-", "Payroll"},
                       {"Fill", "in", "the", "new", "employee's", "details,", "then", "save."},
                       {"Full", "name"},
                       {"Ana", "Novak"},
                       {"E-mail"},
                       {"ana.novak@example.com"},
                       {"IBAN"},
                       {"GB82", "WEST", "1234", "5698", "7654", "32"},
                       {"Save"},
                       {"Cancel"}};
    const Answer whole = read(stored->bytes);
    ASSERT_EQ(whole.kind, Answer::Kind::value) << whole.body;
    EXPECT_EQ(texts_of(whole.body), all);
    // The address lies in its field: 330..700 across and 250..274 down of the
    // window at (200, 150), 520 x 280 pixels.
    const auto lines = json::parse_json_value(whole.body);
    const json::Value& address = (*lines)[5]["words"][0];
    EXPECT_GT(*address["x"].as_f64(), 25.0);
    EXPECT_LT(*address["x"].as_f64() + *address["w"].as_f64(), 96.2);
    EXPECT_GT(*address["y"].as_f64(), 35.7);
    EXPECT_LT(*address["y"].as_f64() + *address["h"].as_f64(), 44.3);

    // Blurring the IBAN's field (330..700 across, 290..314 down) leaves its label.
    Texts without_iban = all;
    without_iban.erase(without_iban.begin() + 7);
    EXPECT_EQ(texts_of(read(stored->bytes, {{"x-areas", R"([{"x":25,"y":50,"w":75,"h":9}])"}}).body), without_iban);

    TempFolder library;
    const auto guide = library::testing::make_guide(library.path(), "g1");
    write_text(guide / "media" / "form.webp", stored->bytes);
    write_text(guide / "steps" / "a.json",
               R"({"id": "a", "media": {"id": "form"}, "redactions": [{"x": 25, "y": 35.7, "w": 71, "h": 8.6}]})");
    ASSERT_EQ(library::apply_redactions(library.path(), "g1").value(), 1u);
    const auto burned = names_in(guide / "media");
    ASSERT_EQ(burned.size(), 1u);
    Texts without_address = all;
    without_address.erase(without_address.begin() + 5);
    EXPECT_EQ(texts_of(read(read_text(guide / "media" / burned[0])).body), without_address);
}

}  // namespace
}  // namespace pavix::app
