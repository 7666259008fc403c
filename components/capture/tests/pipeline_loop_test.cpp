// The capture pipeline's loop and its health checks, on a simulated desktop.

#include <gtest/gtest.h>

#include <thread>

#include "support/pipeline_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using test_support::record_json;
using Run = PipelineRun::PassEnd;

class PipelineLoop : public test_support::PipelineFixture {};

std::string state_json(std::string state, std::string reason, Tick tick) {
    return record_json(StateRecord{std::move(state), std::move(reason), tick});
}

TEST_F(PipelineLoop, PeriodicChecksRunInTheFirstPassThenOncePerStall) {
    start();
    const auto checks = [&] { return desktop_.calls("OpenInputDesktop"); };
    const auto samples = [&] { return desktop_.calls("GetCursorPos"); };
    const auto polls = [&] { return desktop_.calls("GetLastInputInfo"); };
    EXPECT_EQ(samples(), 1u);  // the baseline
    EXPECT_EQ(polls(), 1u);
    EXPECT_EQ(pass(), Run::idle);
    EXPECT_EQ(checks(), 1u);
    EXPECT_EQ(samples(), 2u);
    EXPECT_EQ(polls(), 3u);  // unseen input and the sample
    EXPECT_EQ(pass(), Run::idle);
    EXPECT_EQ(checks(), 1u);
    EXPECT_EQ(samples(), 2u);
    EXPECT_EQ(polls(), 3u);
    advance(1s);
    EXPECT_EQ(pass(), Run::idle);
    EXPECT_EQ(checks(), 2u);
    EXPECT_EQ(samples(), 3u);
    EXPECT_EQ(polls(), 5u);
}

TEST_F(PipelineLoop, ForegroundChangesTakeOnePassAndClicksOneEach) {
    start();
    const auto window = open_app("a.exe", "A");
    for (int i = 0; i < 10; ++i) foreground(window);
    for (std::uint64_t i = 1; i <= 10; ++i) queue_click(i);
    EXPECT_EQ(pass(), Run::click_handled);
    EXPECT_FALSE(inputs_.input->foreground_queue.pop());
    EXPECT_EQ(clicks_.size(), 1u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(pass(), Run::click_handled);
    EXPECT_EQ(clicks_.size(), 10u);
    EXPECT_EQ(run_->last_taken_click_id(), 10u);
    EXPECT_EQ(pass(), Run::idle);
}

TEST_F(PipelineLoop, StopFlagEndsTheRunOnlyOnceQueuedClicksAreHandled) {
    start();
    for (std::uint64_t i = 1; i <= 3; ++i) queue_click(i);
    inputs_.stop->store(true);
    EXPECT_EQ(pass(), Run::click_handled);
    EXPECT_EQ(pass(), Run::click_handled);
    EXPECT_EQ(pass(), Run::click_handled);
    EXPECT_EQ(pass(), Run::ended);
    EXPECT_EQ(clicks_, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST_F(PipelineLoop, RunCapturePipelineSleepsOnTheClockUntilStopped) {
    queue_click(1);
    std::thread stopper([&] {
        while (!desktop_.clock().wait_for_waiters(1, 1ms)) {
        }
        inputs_.stop->store(true);
        desktop_.advance(4ms);
    });
    run_capture_pipeline(inputs_);
    stopper.join();
    EXPECT_EQ(clicks_, (std::vector<std::uint64_t>{1}));
}

TEST_F(PipelineLoop, UnseenInputCountsOnlyWhatTheInputLayerMissedByMoreThan100Ms) {
    struct Case {
        std::optional<std::uint32_t> seen_before_ms;  // input layer's latest, ms before the system's
        bool unseen;
    };
    for (const Case c : {Case{100, false}, Case{101, true}, Case{std::nullopt, true}}) {
        inputs_.input = std::make_shared<capture_win32::InputShared>();
        inputs_.input->mouse_source_is_hook.store(true);
        advance(1s);
        desktop_.key(0x41, false);  // the system sees a key the input layer never does
        const Tick system = desktop_.tick();
        if (c.seen_before_ms) inputs_.input->last_mouse_tick.store(system - *c.seen_before_ms);
        start();
        pass();
        EXPECT_EQ(run_->last_unseen_input(), c.unseen ? std::optional<Tick>(system) : std::nullopt)
            << c.seen_before_ms.value_or(0);
    }
}

TEST_F(PipelineLoop, ARestartedRunReportsNoClicksMissedBeforeIt) {
    start();
    inputs_.input->missed_clicks.store(4);
    start();  // the supervisor starts the run again
    pass();
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(machine().missed_count, 0u);
}

// --- Health checks ----------------------------------------------------------------------

TEST_F(PipelineLoop, SecureDesktopPausesAndResumesButLeavesAUserPauseAlone) {
    start();
    pass();
    records();
    // Open and closed between two checks: nothing.
    desktop_.set_input_desktop("Winlogon");
    desktop_.set_input_desktop("Default");
    advance(250ms);
    pass();
    EXPECT_TRUE(records().empty());

    desktop_.set_input_desktop("Winlogon");
    advance(250ms);
    const Tick paused_at = desktop_.tick();
    pass();
    EXPECT_EQ(records(), (std::vector<std::string>{state_json("paused", "The secure desktop is active", paused_at)}));
    EXPECT_TRUE(machine().state.is<RecordingState::Paused>());
    EXPECT_FALSE(inputs_.input->capturing.load());
    desktop_.set_input_desktop("Default");
    advance(250ms);
    const Tick back_at = desktop_.tick();
    pass();
    EXPECT_EQ(records(), (std::vector<std::string>{state_json("recording", "The secure desktop closed", back_at)}));
    EXPECT_TRUE(inputs_.input->capturing.load());

    ASSERT_TRUE(inputs_.state.lock()->transition_pause(PauseReason::User{}, desktop_.tick()));
    for (const char* desk : {"Winlogon", "Default"}) {
        desktop_.set_input_desktop(desk);
        advance(250ms);
        pass();
    }
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(machine().state, (RecordingState::Paused{PauseReason::User{}, back_at}));
}

TEST_F(PipelineLoop, LostRawInputRegistrationPausesInRawInputModeOnly) {
    const win32::HWND sink_window = desktop_.open_window({.pid = desktop_.own_pid()});
    inputs_.message_window = [&] { return sink_window; };
    const win32::RAWINPUTDEVICE mouse{0x01, 0x02, win32::RIDEV_INPUTSINK, sink_window};
    ASSERT_TRUE(win32::RegisterRawInputDevices(&mouse, 1, sizeof mouse));
    struct Case {
        bool hook;
        bool replaced;
        std::size_t list_grew;  // reads that fail with "insufficient buffer"
        bool pauses;
    };
    for (const Case c : {Case{false, false, 0, false}, Case{false, false, 1, false}, Case{false, false, 2, true},
                         Case{false, true, 0, true}, Case{true, true, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.hook << c.replaced << c.list_grew);
        *inputs_.state.lock() = CaptureStateMachine{};
        ASSERT_TRUE(inputs_.state.lock()->transition_start());
        inputs_.input->mouse_source_is_hook.store(c.hook);
        const win32::HWND target = c.replaced ? desktop_.open_window({.pid = desktop_.own_pid()}) : sink_window;
        const win32::RAWINPUTDEVICE now{0x01, 0x02, win32::RIDEV_INPUTSINK, target};
        ASSERT_TRUE(win32::RegisterRawInputDevices(&now, 1, sizeof now));
        if (c.list_grew > 0)
            desktop_.fail("GetRegisteredRawInputDevices", win32::ERROR_INSUFFICIENT_BUFFER, 1, c.list_grew == 1 ? 1 : 0);
        start();
        const Tick tick = desktop_.tick();
        pass();
        if (c.list_grew > 1) desktop_.fail("GetRegisteredRawInputDevices", 0, 0, 0);
        const auto got = records();
        if (c.pauses) {
            EXPECT_EQ(got, (std::vector<std::string>{state_json(
                               "paused", "Raw Input registration was replaced. Resume to try again.", tick)}));
            EXPECT_EQ(machine().state, (RecordingState::Paused{
                                           PauseReason::InputStopped{"Raw Input registration was replaced"}, tick}));
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_TRUE(machine().state.is<RecordingState::Recording>());
        }
        ASSERT_TRUE(win32::RegisterRawInputDevices(&mouse, 1, sizeof mouse));
        advance(1s);
    }
}

TEST_F(PipelineLoop, ElevatedWindowsAreReportedWhileRecordingAndClearedAlways) {
    const auto admin = open_app("admin.exe", "Admin", true);
    const auto plain = open_app("plain.exe", "Plain");
    const auto own = desktop_.open_window({.title = "Pavix", .bounds = {0, 0, 50, 50}, .pid = desktop_.own_pid()});
    start();
    const auto check = [&] {
        advance(250ms);
        pass();
        return records();
    };
    // Comes to the front while paused: no record, and none later for that window.
    ASSERT_TRUE(inputs_.state.lock()->transition_pause(PauseReason::User{}, desktop_.tick()));
    desktop_.set_foreground(admin);
    EXPECT_TRUE(check().empty());
    ASSERT_TRUE(inputs_.state.lock()->transition_resume(desktop_.tick()));
    EXPECT_TRUE(check().empty());
    // A new title is another window.
    desktop_.set_title(admin, "Admin 2");
    auto got = check();
    EXPECT_EQ(got, (std::vector<std::string>{state_json("elevatedWindow", "Admin 2", desktop_.tick())}));
    EXPECT_TRUE(check().empty());
    // Leaving it for this program's own window clears it.
    desktop_.set_foreground(own);
    got = check();
    EXPECT_EQ(got, (std::vector<std::string>{state_json("elevatedWindowCleared", "", desktop_.tick())}));
    desktop_.set_foreground(plain);
    EXPECT_TRUE(check().empty());
}

// Keeps each record with the state the machine was in when it left: a record
// sent under the state lock would hang here, and one sent as soon as it was
// made would see the state before the rest of the check.
class StateAtSendSink final : public FactSink {
public:
    explicit StateAtSendSink(SharedStateMachine state) : state_(std::move(state)) {}
    void send_fact(CaptureRecord record, std::optional<ScreenshotPixels>) override {
        sent.emplace_back(record_json(record), state_.lock()->state);
    }
    std::vector<std::pair<std::string, RecordingState>> sent;

private:
    SharedStateMachine state_;
};

TEST_F(PipelineLoop, ACheckSendsItsRecordsAfterTheLockInTheOrderMade) {
    const auto admin = open_app("admin.exe", "Admin", true);
    auto sink = std::make_shared<StateAtSendSink>(inputs_.state);
    inputs_.sink = sink;
    start();
    pass();
    const RecordingState degraded = RecordingState::Degraded{DegradedReason::TouchTapsUnrecorded{5}};

    // The elevated window and the touch warning.
    desktop_.set_foreground(admin);
    inputs_.input->unrecorded_touches.fetch_add(5);
    advance(250ms);
    pass();
    ASSERT_EQ(sink->sent.size(), 2u);
    EXPECT_EQ(sink->sent[0].first, state_json("elevatedWindow", "Admin", desktop_.tick()));
    EXPECT_EQ(sink->sent[1].first, record_json(TouchRecord{5, desktop_.tick()}));
    EXPECT_EQ(sink->sent[0].second, degraded);

    // The secure desktop closing, then the touch warning of the same check.
    sink->sent.clear();
    {
        auto m = inputs_.state.lock();
        m->state = RecordingState::Recording{};
        m->touch_warned = false;
    }
    desktop_.set_input_desktop("Winlogon");
    advance(250ms);
    pass();
    desktop_.set_input_desktop("Default");
    inputs_.input->unrecorded_touches.fetch_add(5);
    advance(250ms);
    pass();
    ASSERT_EQ(sink->sent.size(), 3u);
    EXPECT_EQ(sink->sent[1].first, state_json("recording", "The secure desktop closed", desktop_.tick()));
    EXPECT_EQ(sink->sent[2].first, record_json(TouchRecord{5, desktop_.tick()}));
    EXPECT_EQ(sink->sent[1].second, degraded);
}

TEST_F(PipelineLoop, UnrecordedTouchTapsWarnOnceUntilAClickIsAccepted) {
    start();
    pass();
    const auto check = [&](std::uint64_t reports) {
        inputs_.input->unrecorded_touches.fetch_add(reports);
        advance(250ms);
        pass();
        return records();
    };
    EXPECT_TRUE(check(4).empty());
    const auto steps = machine().step_count;
    auto got = check(5);
    EXPECT_EQ(got, (std::vector<std::string>{record_json(TouchRecord{5, desktop_.tick()})}));
    EXPECT_EQ(machine().state, RecordingState::Degraded{DegradedReason::TouchTapsUnrecorded{5}});
    EXPECT_EQ(machine().step_count, steps + 1);
    EXPECT_TRUE(check(9).empty());
    // A click accepted by the click path clears the warning.
    {
        auto m = inputs_.state.lock();
        m->last_click_id = 7;
        m->touch_warned = false;
        m->state = RecordingState::Recording{};
    }
    EXPECT_TRUE(check(9).empty());  // the check interval that saw the click
    got = check(6);
    EXPECT_EQ(got, (std::vector<std::string>{record_json(TouchRecord{6, desktop_.tick()})}));
}

TEST_F(PipelineLoop, LostClicksAreRecordedCountedAndRecoverWhenTheQueueDrains) {
    start();
    queue_click(41);
    pass();
    records();
    inputs_.input->missed_clicks.fetch_add(3);
    const auto before = machine();
    queue_click(42);  // not drained yet: no recovery in this pass
    pass();
    EXPECT_EQ(records(), (std::vector<std::string>{
                             record_json(MissedRecord{3, 41}),
                             state_json("degraded", "3 clicks were missed because the queue was full", desktop_.tick())}));
    EXPECT_EQ(machine().missed_count, before.missed_count + 3);
    EXPECT_EQ(machine().step_count, before.step_count + 1);
    EXPECT_EQ(machine().state, RecordingState::Degraded{DegradedReason::QueueOverflow{3}});
    pass();
    EXPECT_EQ(records(), (std::vector<std::string>{state_json("recovered", "the click queue has drained", desktop_.tick())}));
    EXPECT_TRUE(machine().state.is<RecordingState::Recording>());

    // A failed write is not the queue's to recover.
    (void)inputs_.state.lock()->degrade(DegradedReason::StorageWriteFailed{});
    pass();
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(machine().state.is<RecordingState::Degraded>());

    // While paused: only the missed record.
    *inputs_.state.lock() = CaptureStateMachine{};
    ASSERT_TRUE(inputs_.state.lock()->transition_start());
    ASSERT_TRUE(inputs_.state.lock()->transition_pause(PauseReason::User{}, desktop_.tick()));
    inputs_.input->missed_clicks.fetch_add(2);
    pass();
    EXPECT_EQ(records(), (std::vector<std::string>{record_json(MissedRecord{2, 42})}));
    EXPECT_TRUE(machine().state.is<RecordingState::Paused>());
}

TEST_F(PipelineLoop, CursorMovingWithoutMovementInputPausesOnce) {
    start();
    pass();
    int x = 0;
    const auto sample = [&](bool counted) {
        advance(250ms);
        desktop_.move_mouse({++x, 5});  // the system sees it; the input source may not
        if (counted) inputs_.input->mouse_moves.fetch_add(1);
        pass();
        return records();
    };
    // Counted movement never pauses.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(sample(true).empty());
    Tick pause_tick = 0;
    std::size_t paused_after = 0;
    for (std::size_t i = 1; i <= 12 && paused_after == 0; ++i) {
        const auto got = sample(false);
        if (!got.empty()) {
            pause_tick = desktop_.tick();
            paused_after = i;
            EXPECT_EQ(got, (std::vector<std::string>{state_json(
                               "paused", "Clicks stopped arriving. Resume to try the input source again.", pause_tick)}));
        }
    }
    EXPECT_EQ(paused_after, 9u);  // the first quiet sample, then 2 s
    EXPECT_EQ(machine().state,
              (RecordingState::Paused{PauseReason::InputStopped{"Mouse input stopped arriving"}, pause_tick}));
    EXPECT_FALSE(inputs_.input->capturing.load());
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(sample(false).empty());
    EXPECT_TRUE(sample(true).empty());
}

}  // namespace
}  // namespace pavix::capture
