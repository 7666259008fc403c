// Pause, resume and stop through the dispatcher, and the hotkey dispatcher,
// on a simulated desktop with a running input source.

#include <gtest/gtest.h>

#include <memory>

#include "pavix/capture-win32/input.h"
#include "pavix/json/parse.h"
#include "recorder/actions.h"
#include "journal_fixture.h"
#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::DegradedReason;
using capture::PauseReason;
using capture::RecordingState;

class RecorderActionsTest : public SessionTest {
protected:
    RecorderCore& core() { return *services_.recorder.core; }

    // A recording in `state` with a running input source and, when asked, a worker's stop flag.
    void recording(RecordingState state, bool with_worker = true) {
        hold_running_recording(std::move(state), with_worker);
    }
    RecordingState state() { return core().inner.state_machine.lock()->state; }
    bool capturing() { return core().inner.input_source_handle->shared()->capturing; }
    std::string state_word(const std::string& status) {
        return std::string(*json::parse_json_value(status)->find("state")->as_str());
    }
    std::uint64_t now_ms() { return unix_millis(desktop_.clock().system_now()); }
};

TEST_F(RecorderActionsTest, WithoutARecordingEveryControlIsNotReady) {
    for (const char* command : {"recorder_pause", "recorder_resume", "recorder_stop"})
        expect_error(command, "{}", "notReady", "The recorder is not initialized.");
    EXPECT_TRUE(state().is<RecordingState::Idle>());
}

TEST_F(RecorderActionsTest, PauseAndStopTellRefusedTransitions) {
    recording(RecordingState::Recording{});
    const Answer paused = call("recorder_pause");
    ASSERT_EQ(paused.kind, Answer::Kind::value) << paused.body;
    EXPECT_EQ(state_word(paused.body), "paused");
    EXPECT_FALSE(capturing());
    const auto paused_at = state().get_if<RecordingState::Paused>()->paused_at;
    expect_error("recorder_pause", "{}", "invalidState",
                 "cannot pause from state: Paused { reason: User, paused_at: " + std::to_string(paused_at) + " }");

    const Answer stopped = call("recorder_stop");
    ASSERT_EQ(stopped.kind, Answer::Kind::value) << stopped.body;
    EXPECT_EQ(state_word(stopped.body), "stopping");
    EXPECT_TRUE(*core().inner.capture_worker_stop);
    const auto stopped_at = state().get_if<RecordingState::Stopping>()->stopped_at;
    expect_error("recorder_stop", "{}", "invalidState",
                 "cannot stop from state: Stopping { stopped_at: " + std::to_string(stopped_at) + " }");
    EXPECT_EQ(payloads("recorder:state").size(), 2u);
}

TEST_F(RecorderActionsTest, AStopWithoutACaptureWorkerEndsInIdle) {
    recording(RecordingState::Recording{}, /*with_worker=*/false);
    expect_error("recorder_stop", "{}", "notReady", "The recorder is not initialized.");
    EXPECT_TRUE(state().is<RecordingState::Idle>());
    ASSERT_FALSE(payloads("recorder:state").empty());
    EXPECT_EQ(state_word(payloads("recorder:state").back()), "idle");
}

TEST_F(RecorderActionsTest, ABarSilentForMoreThanEightSecondsBlocksTheResume) {
    recording(RecordingState::Paused{PauseReason::IndicatorLost{}, 5});
    services_.recorder.heartbeat->store(now_ms() - 8001);
    expect_error("recorder_resume", "{}", "indicatorLost",
                 "The recording bar isn't responding, so recording can't resume.");
    services_.recorder.heartbeat->store(now_ms() - 8000);
    const Answer resumed = call("recorder_resume");
    ASSERT_EQ(resumed.kind, Answer::Kind::value) << resumed.body;
    EXPECT_EQ(state_word(resumed.body), "recording");
    EXPECT_TRUE(capturing());
    // A heartbeat in the future is no silence at all.
    EXPECT_EQ(heartbeat_silence(10, 20), 0u);
}

TEST_F(RecorderActionsTest, ResumeChecksTheReasonOfThePause) {
    // An excluded application still in front names the application as the pause recorded it.
    const auto pid = desktop_.add_process({.exe_path = R"(C:\Apps\Secret.EXE)"});
    const auto window = desktop_.open_window({.title = "Vault", .bounds = {0, 0, 400, 300}, .pid = pid});
    desktop_.set_foreground(window);
    recording(RecordingState::Paused{PauseReason::ExcludedApp{"Secret.EXE"}, 5});
    core().inner.state_machine.lock()->excluded_apps = {"secret.exe"};
    expect_error("recorder_resume", "{}", "excludedAppInFront",
                 "Recording resumes by itself once Secret.EXE is no longer in front.");
    desktop_.close_window(window);
    EXPECT_EQ(call("recorder_resume").kind, Answer::Kind::value);

    // The lock screen keeps the recording paused until it closes.
    set_state(RecordingState::Paused{PauseReason::LockScreen{}, 6});
    desktop_.set_input_desktop("Winlogon");
    expect_error("recorder_resume", "{}", "secureDesktop",
                 "Recording resumes by itself when the lock screen or permission prompt closes.");
    desktop_.set_input_desktop("Default");
    EXPECT_EQ(call("recorder_resume").kind, Answer::Kind::value);

    // Resuming a running recording is a refused transition.
    expect_error("recorder_resume", "{}", "invalidState", "cannot resume from state: Recording");
}

TEST_F(RecorderActionsTest, HotkeysFollowTheStateAndReportFailures) {
    // Stop while idle and toggle while stopping change nothing.
    run_recorder_hotkey_action(HotkeyAction::stop, services_.recorder, *app_);
    EXPECT_TRUE(state().is<RecordingState::Idle>());
    recording(RecordingState::Stopping{9});
    run_recorder_hotkey_action(HotkeyAction::toggle_pause, services_.recorder, *app_);
    EXPECT_EQ(state(), RecordingState(RecordingState::Stopping{9}));
    EXPECT_TRUE(payloads("recorder:error").empty());

    // Degraded pauses, paused resumes.
    set_state(RecordingState::Degraded{DegradedReason::QueueOverflow{3}});
    run_recorder_hotkey_action(HotkeyAction::toggle_pause, services_.recorder, *app_);
    EXPECT_TRUE(state().is<RecordingState::Paused>());
    services_.recorder.heartbeat->store(now_ms());
    run_recorder_hotkey_action(HotkeyAction::toggle_pause, services_.recorder, *app_);
    EXPECT_TRUE(state().is<RecordingState::Recording>());

    // A refusal goes to every window as "recorder:error".
    set_state(RecordingState::Paused{PauseReason::IndicatorLost{}, 5});
    services_.recorder.heartbeat->store(0);
    run_recorder_hotkey_action(HotkeyAction::toggle_pause, services_.recorder, *app_);
    ASSERT_EQ(payloads("recorder:error").size(), 1u);
    EXPECT_EQ(payloads("recorder:error")[0],
              R"({"code":"indicatorLost","message":"The recording bar isn't responding, so recording can't resume."})");

    run_recorder_hotkey_action(HotkeyAction::stop, services_.recorder, *app_);
    EXPECT_TRUE(state().is<RecordingState::Stopping>());
}

TEST_F(RecorderActionsTest, CaptureNowRefusesInOrderThenJournalsOneStep) {
    expect_error("recorder_capture_now", "{}", "noRecording", "Start a recording before adding this step.");
    const fs::path folder = make_session("s1");
    hold_session("s1", RecordingState::Paused{PauseReason::User{}, 1}, folder);
    expect_error("recorder_capture_now", "{}", "recordingPaused", "Resume recording before adding this step.");
    set_state(RecordingState::Recording{});
    {
        std::scoped_lock lock(core().mutex);
        core().inner.target_monitor = capture::PxRect{2000, 0, 3000, 1000};
    }
    desktop_.move_mouse({100, 100});
    expect_error("recorder_capture_now", "{}", "outsideTargetMonitor",
                 "Move the pointer onto the selected monitor before capturing a step.");
    {
        std::scoped_lock lock(core().mutex);
        core().inner.target_monitor.reset();
    }
    const auto window = desktop_.open_window({.title = "Orders", .bounds = {0, 0, 400, 300}});
    desktop_.set_foreground(window);
    desktop_.move_mouse({400, 150});  // on the right edge: outside the picture
    ASSERT_EQ(call("recorder_capture_now").kind, Answer::Kind::value);
    EXPECT_EQ(core().inner.state_machine.lock()->step_count, 1u);
    const auto entries = folder_names(folder / "events");
    ASSERT_EQ(entries.size(), 1u);
    const auto entry = json::parse_json_value(read_text_file(folder / "events" / entries[0]));
    EXPECT_EQ(*entry->find("record")->find("kind")->as_str(), "manual");
    EXPECT_TRUE(entry->find("record")->find("clickPct")->is_null());
    EXPECT_EQ(payloads("recorder:fact").size(), 1u);

    // A shortcut counts nothing until the pop-up closes with one.
    desktop_.move_mouse({200, 150});
    ASSERT_EQ(call("recorder_add_shortcut").kind, Answer::Kind::value);
    EXPECT_EQ(core().inner.state_machine.lock()->step_count, 1u);
    EXPECT_TRUE(core().inner.state_machine.lock()->waiting_for_keys);
    ASSERT_EQ(call("recorder_close_shortcut_popup", R"({"added":true})").kind, Answer::Kind::value);
    EXPECT_EQ(core().inner.state_machine.lock()->step_count, 2u);
}

// A pop-up the system will not show or focus: the refusal comes after the
// shortcut's step was journalled, and nothing waits for its keys.
TEST_F(RecorderActionsTest, AShortcutPopupThatCannotBeOpenedIsRefusedAfterItsStep) {
    const fs::path folder = make_session("s1");
    hold_session("s1", RecordingState::Recording{}, folder);
    const auto window = desktop_.open_window({.title = "Orders", .bounds = {0, 0, 400, 300}});
    desktop_.set_foreground(window);
    desktop_.move_mouse({200, 150});
    std::size_t journalled = 0;
    for (const char* request : {"show", "set_focus"}) {
        SCOPED_TRACE(request);
        backend_->fail(request, "refused");
        expect_error("recorder_add_shortcut", "{}", "shortcutPopupUnavailable", "The shortcut popup could not be opened.");
        backend_->fail(request, "");
        EXPECT_EQ(folder_names(folder / "events").size(), ++journalled);
        EXPECT_FALSE(core().inner.state_machine.lock()->waiting_for_keys);
        EXPECT_EQ(core().inner.state_machine.lock()->step_count, 0u);
    }
}

}  // namespace
}  // namespace pavix::app::testing
