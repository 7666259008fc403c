// The main window, the tray's Quit, quitting and the shortcut pop-up.

#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell_fixture.h"

namespace pavix::app {
namespace {

using capture::RecordingState;
using testing::read_text_file;
using testing::ShellTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class MainWindowTest : public ShellTest {
protected:
    framework::Window& main() { return *app_->window("main"); }
    fs::path window_file() const { return root_ / "xdg-data" / "com.zuvrak.pavix" / "window.json"; }

    // Polls (briefly, in real time) for what another thread does.
    static bool eventually(const std::function<bool()>& condition) {
        for (int i = 0; i < 10'000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
        return condition();
    }

    // Moves the quit thread's clock once it has taken its deadline.
    void move_quit_clock(std::chrono::milliseconds by) {
        ASSERT_TRUE(eventually([&] { return clock_.waiters() > 0; }));
        for (auto moved = 0ms; moved < by; moved += kQuitPollInterval) clock_.advance(kQuitPollInterval);
    }

    std::size_t count(std::string_view window, std::string_view event) const {
        const auto events = events_to(window);
        return static_cast<std::size_t>(std::ranges::count_if(events, [&](const auto& e) { return e.event == event; }));
    }
};

TEST_F(MainWindowTest, ClosingWithTheGuardOffHidesAndTheTrayOrASecondStartShowsAgain) {
    start();
    main().request_close();
    EXPECT_FALSE(main().is_closed());
    EXPECT_FALSE(main().is_visible());
    EXPECT_EQ(count("main", "pavix://close-asked"), 0u);
    EXPECT_FALSE(app_->exiting());

    on_second_instance(*app_, {"--minimized"});
    EXPECT_FALSE(main().is_visible());
    main().minimize();
    on_second_instance(*app_, {"C:\\guide.zuvpavix"});
    EXPECT_TRUE(main().is_visible());
    EXPECT_FALSE(main().is_minimized());
    EXPECT_TRUE(main().is_focused());
}

TEST_F(MainWindowTest, ClosingWithTheGuardOnAsksThePageOnce) {
    start();
    EXPECT_EQ(call("main_window_ask_before_close", R"({"asking":true})").body, "null");
    main().request_close();
    EXPECT_TRUE(main().is_visible());
    EXPECT_FALSE(main().is_closed());
    EXPECT_EQ(count("main", "pavix://close-asked"), 1u);
    EXPECT_EQ(count("recorder-bar", "pavix://close-asked"), 0u);
}

TEST_F(MainWindowTest, QuitWhileIdleWithTheGuardOnAsksThePageAndShowsTheWindow) {
    start({"--minimized"});
    services_.guard.asking->store(true);
    app_->trigger_tray_menu("quit");
    EXPECT_EQ(count("main", "pavix://quit-asked"), 1u);
    EXPECT_TRUE(main().is_visible());
    EXPECT_FALSE(app_->exiting());
    // The page decides: main_window_quit never asks again.
    EXPECT_EQ(call("main_window_quit").body, "null");
    EXPECT_TRUE(eventually([&] { return app_->exiting(); }));
    EXPECT_EQ(app_->run(), 0);
    EXPECT_EQ(count("main", "pavix://quit-asked"), 1u);
}

// The user closed the main window's page (its browser): nobody is left to
// answer a question, so the window hides and Quit quits at once.
TEST_F(MainWindowTest, AQuestionThatReachesNoPageTurnsTheGuardOffAndGoesAhead) {
    start();
    services_.guard.asking->store(true);
    backend_->set_page_live("main", false);
    main().request_close();
    EXPECT_FALSE(main().is_visible());
    EXPECT_FALSE(main().is_closed());
    EXPECT_FALSE(services_.guard.asking->load());

    services_.guard.asking->store(true);
    app_->trigger_tray_menu("quit");
    EXPECT_FALSE(main().is_visible()) << "no question to show";
    EXPECT_FALSE(services_.guard.asking->load());
    EXPECT_TRUE(eventually([&] { return app_->exiting(); }));
    EXPECT_EQ(app_->run(), 0);
    EXPECT_EQ(count("main", "pavix://close-asked") + count("main", "pavix://quit-asked"), 0u);
}

// The page lives but its event stream is away for a moment: the questions
// wait for it, so nothing hides, quits or forgets to ask meanwhile.
TEST_F(MainWindowTest, AQuestionForAPageWhoseStreamIsAwayWaitsForItAndKeepsTheGuard) {
    start();
    services_.guard.asking->store(true);
    backend_->set_page_returning("main", true);
    main().request_close();
    EXPECT_TRUE(main().is_visible());
    main().hide();
    app_->trigger_tray_menu("quit");
    EXPECT_TRUE(main().is_visible()) << "shown for the question to come";
    EXPECT_TRUE(services_.guard.asking->load());
    EXPECT_FALSE(app_->exiting());
    backend_->set_page_returning("main", false);
    EXPECT_EQ(count("main", "pavix://close-asked"), 1u);
    EXPECT_EQ(count("main", "pavix://quit-asked"), 1u);
    EXPECT_FALSE(app_->exiting());
}

TEST_F(MainWindowTest, QuitWhileRecordingWithTheGuardOffStopsTheRecordingWithoutAsking) {
    start();
    hold_running_recording(RecordingState::Recording{});
    app_->trigger_tray_menu("quit");
    EXPECT_EQ(count("main", "pavix://quit-asked"), 0u);
    // The stop is published; once the recorder has become idle the quit ends.
    ASSERT_TRUE(eventually([&] { return clock_.waiters() > 0; }));
    ASSERT_EQ(count("main", "recorder:state"), 1u);
    EXPECT_NE(events_to("main").back().payload.find(R"("state":"stopping")"), std::string::npos);
    set_recording_state(RecordingState::Idle{});
    move_quit_clock(kQuitPollInterval);
    EXPECT_TRUE(eventually([&] { return app_->exiting(); }));
    EXPECT_EQ(app_->run(), 0);
}

// Unsaved edits are worth a question even during a recording; quitting
// anyway still stops the recording first.
TEST_F(MainWindowTest, QuitWhileRecordingWithTheGuardOnAsksAndQuittingAnywayStopsTheRecording) {
    start();
    services_.guard.asking->store(true);
    hold_running_recording(RecordingState::Recording{});
    app_->trigger_tray_menu("quit");
    EXPECT_EQ(count("main", "pavix://quit-asked"), 1u);
    EXPECT_EQ(count("main", "recorder:state"), 0u);
    EXPECT_FALSE(app_->exiting());
    EXPECT_EQ(call("main_window_quit").body, "null");
    ASSERT_TRUE(eventually([&] { return clock_.waiters() > 0; }));
    EXPECT_NE(events_to("main").back().payload.find(R"("state":"stopping")"), std::string::npos);
    set_recording_state(RecordingState::Idle{});
    move_quit_clock(kQuitPollInterval);
    EXPECT_TRUE(eventually([&] { return app_->exiting(); }));
    EXPECT_EQ(app_->run(), 0);
}

// The recorder's stop has the quit window's work; the calls' answers and
// the windows' end have the rest of the window.
TEST_F(MainWindowTest, ARecorderStuckInStoppingStillQuitsWithinTheQuitWindow) {
    start();
    set_recording_state(RecordingState::Stopping{});
    EXPECT_EQ(call("main_window_quit").body, "null");
    EXPECT_TRUE(app_->quitting());
    move_quit_clock(app_->quit_window().work - kQuitPollInterval);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(app_->exiting());
    move_quit_clock(kQuitPollInterval);
    EXPECT_TRUE(eventually([&] { return app_->exiting(); }));
    EXPECT_EQ(app_->run(), 0);
}

TEST_F(MainWindowTest, MaximiseAndRestoreAreKeptButMinimisingIsNot) {
    start();
    main().maximize();
    EXPECT_EQ(read_text_file(window_file()), R"({"maximised":true})");
    main().unmaximize();
    EXPECT_EQ(read_text_file(window_file()), R"({"maximised":false})");
    fs::remove(window_file());
    main().minimize();
    main().unminimize();
    main().set_size({900, 700});
    app_->window("recorder-bar")->maximize();
    EXPECT_FALSE(fs::exists(window_file()));
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(MainWindowTest, AWindowFileThatCannotBeWrittenIsReportedAndTheStateStillFollows) {
    // A folder where the file should be (a data folder that is a file stops
    // the start).
    fs::create_directories(window_file());
    start();
    main().maximize();
    EXPECT_TRUE(app_->try_state<MainWindowState>()->maximised->load());
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[WARN][zuvrak_pavix_lib::main_window] couldn't keep the window's state in " +
                                     window_file().string() + ": "))
        << lines[0];
}

// --- The user's close of the recording bar and the shortcut pop-up -------------

TEST_F(MainWindowTest, TheUsersCloseHidesTheBarAndThePopupForTheirNextUse) {
    start();
    hold_running_recording(RecordingState::Recording{});
    framework::Window& bar = *app_->window("recorder-bar");
    framework::Window& popup = *app_->window("shortcut-popup");
    ASSERT_TRUE(bar.is_visible());
    services_.recorder.core->inner.state_machine.lock()->waiting_for_keys = true;
    popup.show();
    bar.request_close();
    popup.request_close();
    EXPECT_FALSE(bar.is_visible());
    EXPECT_FALSE(popup.is_visible());
    EXPECT_FALSE(bar.is_closed() || popup.is_closed());
    // The pop-up's close is its Cancel: no step, and no more waiting for keys.
    ASSERT_EQ(count("main", "recorder:state"), 1u);
    EXPECT_NE(events_to("main").back().payload.find(R"("stepCount":0,)"), std::string::npos);
    EXPECT_NE(events_to("main").back().payload.find(R"("waitingForKeys":false)"), std::string::npos);
    EXPECT_TRUE(services_.recorder.core->inner.state_machine.lock()->state.is<RecordingState::Recording>());
}

// The bar the user closed stays silent, so the watchdog pauses the
// recording; resuming shows the bar again with a fresh heartbeat.
TEST_F(MainWindowTest, ResumingARecordingWhoseBarTheUserClosedShowsTheBarAgain) {
    start();
    hold_running_recording(RecordingState::Paused{capture::PauseReason::IndicatorLost{}, 5});
    framework::Window& bar = *app_->window("recorder-bar");
    bar.request_close();
    services_.recorder.heartbeat->store(0);
    const auto resumed = call("recorder_resume");
    ASSERT_EQ(resumed.kind, framework::Answer::Kind::value) << resumed.body;
    EXPECT_NE(resumed.body.find(R"("state":"recording")"), std::string::npos);
    EXPECT_TRUE(bar.is_visible());
    EXPECT_EQ(services_.recorder.heartbeat->load(), unix_millis(desktop_.clock().system_now()));

    // A bar still shown but silent is a bar that hangs: resuming waits for it.
    set_recording_state(RecordingState::Paused{capture::PauseReason::IndicatorLost{}, 6});
    services_.recorder.heartbeat->store(0);
    EXPECT_EQ(call("recorder_resume").body,
              R"({"code":"indicatorLost","message":"The recording bar isn't responding, so recording can't resume."})");
}

// --- The shortcut pop-up's close -----------------------------------------------

TEST_F(MainWindowTest, ClosingTheShortcutPopupCountsAnAddedStepWhileWaiting) {
    start();
    set_recording_state(RecordingState::Recording{});
    services_.recorder.core->inner.state_machine.lock()->waiting_for_keys = true;
    app_->window("shortcut-popup")->show();
    EXPECT_EQ(call("recorder_close_shortcut_popup", R"({"added":true})").body, "null");
    EXPECT_FALSE(app_->window("shortcut-popup")->is_visible());
    ASSERT_EQ(count("main", "recorder:state"), 1u);
    EXPECT_EQ(events_to("main").back().payload,
              R"({"state":"recording","reason":null,"sessionId":"s1","stepCount":1,"missedCount":0,)"
              R"("otherScreenClicks":0,"inputSource":"rawInput","keysRecorded":false,"waitingForKeys":false})");

    // Not waiting any more: a second close adds nothing.
    EXPECT_EQ(call("recorder_close_shortcut_popup", R"({"added":true})").body, "null");
    EXPECT_NE(events_to("main").back().payload.find(R"("stepCount":1,)"), std::string::npos);
}

TEST_F(MainWindowTest, ClosingTheShortcutPopupWhileStoppingOnlyClearsTheFlag) {
    start();
    for (const bool stopping : {false, true}) {
        SCOPED_TRACE(stopping);
        set_recording_state(stopping ? RecordingState{RecordingState::Stopping{}} : RecordingState::Recording{});
        services_.recorder.core->inner.state_machine.lock()->waiting_for_keys = true;
        EXPECT_EQ(call("recorder_close_shortcut_popup", stopping ? R"({"added":true})" : R"({"added":false})").body,
                  "null");
        const auto machine = services_.recorder.core->inner.state_machine.lock();
        EXPECT_EQ(machine->step_count, 0u);
        EXPECT_FALSE(machine->waiting_for_keys);
    }
}

TEST_F(MainWindowTest, AMissingShortcutPopupIsReportedAfterTheFlagIsCleared) {
    start({}, false);  // no windows at all
    set_recording_state(RecordingState::Recording{});
    services_.recorder.core->inner.state_machine.lock()->waiting_for_keys = true;
    const auto answer = call("recorder_close_shortcut_popup", R"({"added":true})");
    EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value);
    EXPECT_EQ(answer.body, R"({"code":"shortcutPopupUnavailable","message":"The popup is unavailable."})");
    const auto machine = services_.recorder.core->inner.state_machine.lock();
    EXPECT_FALSE(machine->waiting_for_keys);
    EXPECT_EQ(machine->step_count, 1u);
}

TEST_F(MainWindowTest, TheShortcutPopupCloseNeedsItsBooleanFirst) {
    start();
    services_.recorder.core->inner.state_machine.lock()->waiting_for_keys = true;
    EXPECT_EQ(call("recorder_close_shortcut_popup", R"({"added":"yes"})").body,
              "invalid args `added` for command `recorder_close_shortcut_popup`: invalid type: string \"yes\", "
              "expected a boolean");
    EXPECT_TRUE(services_.recorder.core->inner.state_machine.lock()->waiting_for_keys);
}

}  // namespace
}  // namespace pavix::app
