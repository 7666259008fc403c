// The text reading worker: one engine call for the screenshot, one more for
// the close-up, on a thread of its own, with its failures reported.

#include "pavix/capture/ocr_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/thread.h"

namespace pavix::capture {
namespace {

constexpr win32::HRESULT kFailed = static_cast<win32::HRESULT>(0x80004005);

// A 1920 × 1080 screenshot and, with a focus, the close-up around its centre
// (a 640 × 128 crop).
OcrJob job(bool with_close_up) {
    OcrJob job{.pixels = std::vector<std::uint8_t>(1920 * 1080 * 4, 200), .width = 1920, .height = 1080};
    if (with_close_up) job.close_up = build_ocr_close_up(job.pixels, 1920, 1080, 50, 50);
    return job;
}

class OcrWorker : public ::testing::Test {
protected:
    OcrWorker() { desktop_.set_ocr({.lines = {{.words = {{"Save", {960, 540, 96, 27}}}}}}); }
    std::size_t engine_calls() const { return desktop_.calls("OcrEngine.RecognizeAsync"); }

    win32::sim::Desktop desktop_;
};

TEST_F(OcrWorker, ReadsTheCloseUpAsASecondCallAtItsEnlargedSize) {
    const auto alone = run_ocr_job(job(false), system_text_reader());
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->close_up);
    EXPECT_EQ(engine_calls(), 1u);

    const auto both = run_ocr_job(job(true), system_text_reader());
    ASSERT_TRUE(both);
    EXPECT_EQ(engine_calls(), 3u);
    const auto last = desktop_.last_ocr_picture();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width, 1920);
    EXPECT_EQ(last->height, 384);
    ASSERT_TRUE(both->close_up);
    EXPECT_EQ(both->close_up->area, (CloseUpArea{640, 492, 640, 128}));
    EXPECT_EQ(both->close_up->lines.size(), 1u);
}

TEST_F(OcrWorker, DropsAFailedCloseUpReading) {
    desktop_.fail("OcrEngine.RecognizeAsync", kFailed, /*after=*/1);
    const auto outcome = run_ocr_job(job(true), system_text_reader());
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->close_up);
    EXPECT_EQ(engine_calls(), 2u);
    const auto lines = ocr_outcome_lines(*outcome, 1920, 1080);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<OcrLine>{{{{"Save", 50, 50, 5, 2.5f}}}}));
}

TEST_F(OcrWorker, AFailedScreenshotReadingFailsWithoutReadingTheCloseUp) {
    desktop_.set_ocr({.language_installed = false});
    const auto outcome = run_ocr_job(job(true), system_text_reader());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(desktop_.calls("OcrEngine.TryCreateFromUserProfileLanguages"), 1u);
    const auto lines = ocr_outcome_lines(outcome, 1920, 1080);
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error(), "Windows call failed: The operation completed successfully. (HRESULT(0x00000000))");
}

TEST_F(OcrWorker, MergesAReadCloseUpEvenWithoutLines) {
    OcrReading reading{.lines = {{{{"Save", 960, 540, 96, 27}}}},
                       .close_up = CloseUpReading{.area = {640, 492, 640, 128}, .lines = {}}};
    const auto lines = ocr_outcome_lines(reading, 1920, 1080);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<OcrLine>{{{{"Save", 50, 50, 5, 2.5f}}}}));
}

TEST_F(OcrWorker, RunsOnANamedThreadAndReportsAFault) {
    std::string thread_name;
    auto thread =
        spawn_ocr_thread("zuvrak-ocr", job(false),
                         [&](std::span<const std::uint8_t>, std::uint32_t,
                             std::uint32_t) -> std::expected<std::vector<OcrLine>, capture_win32::Win32Error> {
                             thread_name = platform::current_thread_name();
                             throw std::runtime_error("the engine broke");
                         });
    ASSERT_TRUE(thread);
    const auto outcome = thread->wait_until(platform::system_clock(), std::nullopt);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), OcrWaitFailure::fault);
    EXPECT_EQ(thread_name, "zuvrak-ocr");

    auto fine = spawn_ocr_thread("zuvrak-ocr", job(false), system_text_reader());
    ASSERT_TRUE(fine);
    const auto read = fine->wait_until(platform::system_clock(), std::nullopt);
    ASSERT_TRUE(read);
    ASSERT_TRUE(*read);
    EXPECT_EQ((*read)->lines.size(), 1u);
}

TEST_F(OcrWorker, AWaitWithADeadlineGivesUpWhileTheEngineRuns) {
    platform::ManualClock clock;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto thread =
        spawn_ocr_thread("zuvrak-ocr", job(false),
                         [released](std::span<const std::uint8_t>, std::uint32_t,
                                    std::uint32_t) -> std::expected<std::vector<OcrLine>, capture_win32::Win32Error> {
                             released.wait();
                             return std::vector<OcrLine>{};
                         });
    ASSERT_TRUE(thread);
    auto waited = std::async(std::launch::async, [&] {
        return thread->wait_until(clock, platform::deadline_after(clock, std::chrono::seconds(30)));
    });
    while (clock.waiters() == 0) std::this_thread::yield();
    clock.advance(std::chrono::seconds(29));
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.advance(std::chrono::seconds(2));
    const auto outcome = waited.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), OcrWaitFailure::timed_out);
    release.set_value();  // the thread is joined when `thread` goes
}

}  // namespace
}  // namespace pavix::capture
