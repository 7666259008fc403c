// The recording bar's watchdog on a ManualClock: silence up to 8,000 ms is
// allowed, more pauses a capturing recording once, with one warning box per
// stretch of silence.

#include <gtest/gtest.h>

#include <thread>

#include "pavix/capture-win32/input.h"
#include "pavix/json/parse.h"
#include "recorder/watchdog.h"
#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::PauseReason;
using capture::RecordingState;

class WatchdogTest : public SessionTest {
protected:
    ~WatchdogTest() override {
        finish();
        EXPECT_TRUE(platform::wait_for_detached_threads(std::chrono::seconds(10)));
    }

    void start(RecordingState state) {
        set_state(std::move(state));
        input_ = capture_win32::input_shared();
        input_->capturing = true;
        beat();
        WatchdogContext context{.app = app_.get(),
                                .stop_flag = stop_,
                                .recorder = services_.recorder,
                                .state_machine = services_.recorder.core->inner.state_machine,
                                .input = input_,
                                .clock = &clock_};
        thread_ = std::thread([this, c = std::move(context)]() mutable {
            run_recorder_bar_watchdog(std::move(c));
            done_ = true;
        });
    }
    // Raises the stop flag and moves time until the thread has ended.
    void finish() {
        stop_->store(true);
        while (thread_.joinable() && !done_) {
            clock_.advance(std::chrono::seconds(1));
            std::this_thread::yield();
        }
        if (thread_.joinable()) thread_.join();
    }
    void beat() { services_.recorder.heartbeat->store(now_unix_ms(clock_)); }
    // Lets `seconds` cycles of the watchdog pass.
    void cycles(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            ASSERT_TRUE(clock_.wait_for_waiters(1));
            clock_.advance(std::chrono::seconds(1));
        }
        ASSERT_TRUE(clock_.wait_for_waiters(1));  // the cycle's checks are over
    }
    RecordingState state() { return services_.recorder.core->inner.state_machine.lock()->state; }
    std::size_t requests() {
        std::size_t n = 0;
        for (const auto& e : events_to("recorder-bar")) n += e.event == "recorder:heartbeat-request";
        return n;
    }

    platform::ManualClock clock_;
    capture::StopFlag stop_ = capture::make_stop_flag();
    std::shared_ptr<capture_win32::InputShared> input_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(WatchdogTest, MoreThanEightSecondsOfSilencePausesOnceWithOneBox) {
    start(RecordingState::Degraded{capture::DegradedReason::WorkerRestarted{}});
    cycles(8);  // exactly 8,000 ms of silence
    EXPECT_TRUE(state().is<RecordingState::Degraded>());
    clock_.advance(std::chrono::milliseconds(1));
    cycles(1);  // 9,001 ms
    const RecordingState after = state();
    const auto* paused = after.get_if<RecordingState::Paused>();
    ASSERT_NE(paused, nullptr);
    EXPECT_TRUE(paused->reason.is<PauseReason::IndicatorLost>());
    EXPECT_FALSE(input_->capturing);
    const auto status = json::parse_json_value(payloads("recorder:state").back());
    EXPECT_EQ(status->find("reason")->as_str(), "IndicatorLost");
    const auto lines = log_lines();
    EXPECT_EQ(std::ranges::count(lines, "[ERROR][zuvrak_pavix_lib::recorder] The recorder bar stopped responding "
                                        "for 9001 ms; recording paused."),
              1);
    ASSERT_TRUE(platform::wait_for_detached_threads(std::chrono::seconds(10)));
    const auto boxes = desktop_.message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, win32::HWND{});
    EXPECT_EQ(boxes[0].title, "Pavix: recording paused");
    EXPECT_EQ(boxes[0].text,
              "The recording bar stopped responding, so Pavix paused the recording. It never records without showing "
              "that it is recording.\n\nThe steps so far are saved. Close and reopen Pavix to review them.");
    EXPECT_EQ(boxes[0].style, 0x00050030u);

    // Resumed without an answer the watchdog saw: paused again, no second box.
    set_state(RecordingState::Recording{});
    cycles(1);
    EXPECT_TRUE(state().is<RecordingState::Paused>());
    ASSERT_TRUE(platform::wait_for_detached_threads(std::chrono::seconds(10)));
    EXPECT_EQ(desktop_.message_boxes().size(), 1u);

    // An answer seen, then a new stretch of silence: a second box.
    beat();
    cycles(1);
    set_state(RecordingState::Recording{});
    cycles(9);
    ASSERT_TRUE(platform::wait_for_detached_threads(std::chrono::seconds(10)));
    EXPECT_EQ(desktop_.message_boxes().size(), 2u);
}

TEST_F(WatchdogTest, APauseOfTheUserIsLeftAloneAndTheStopEndsTheRequests) {
    start(RecordingState::Paused{PauseReason::User{}, 4});
    cycles(12);
    EXPECT_EQ(state(), RecordingState(RecordingState::Paused{PauseReason::User{}, 4}));
    EXPECT_TRUE(desktop_.message_boxes().empty());
    const std::size_t before = requests();
    finish();
    EXPECT_EQ(requests(), before);
}

TEST(NowUnixMs, CountsWholeMillisecondsFrom1970) {
    using namespace std::chrono;
    platform::ManualClock before({.wall = sys_days{year{1969} / 12 / 31}});
    EXPECT_EQ(now_unix_ms(before), 0u);
    platform::ManualClock at({.wall = sys_days{year{1970} / 1 / 1} + microseconds(1234500)});
    EXPECT_EQ(now_unix_ms(at), 1234u);
}

}  // namespace
}  // namespace pavix::app::testing
