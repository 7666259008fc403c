// Field input records of the focus handler and the key thread's records, as
// the capture pipeline lets them through.

#include <gtest/gtest.h>

#include <functional>

#include "support/click_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using test_support::json_has;
using test_support::record_kinds;

class PipelineFieldInput : public test_support::PipelineFixture {
protected:
    PipelineFieldInput() {
        auto [sender, receiver] = platform::make_channel<FieldEdit>();
        edits_ = std::move(sender);
        inputs_.field_edits = std::move(receiver);
        app_pid_ = desktop_.add_process({.exe_path = R"(C:\Apps\app.exe)"});
        app_ = capture_win32::read_window_info(
            desktop_.open_window({.title = "Form", .bounds = {10, 10, 110, 60}, .pid = app_pid_}));
    }
    // The focus handler saw a field of the app get focus at `focused`.
    void focus(Tick focused, const capture_win32::WindowInfo& window) {
        inputs_.focused_field->with([&](std::optional<LastFieldWindow>& cell) {
            cell = LastFieldWindow{window, focused};
        });
    }
    // ... and its value change, seen at `seen`.
    void edit(Tick seen, Tick focused, std::uint32_t pid, std::optional<std::string> exe = std::nullopt,
              std::uint32_t window_pid = 0) {
        InputRecord input{
            .tick_ms = seen,
            .element = ElementInfo{.control_type = "Edit", .name = "Name", .bounds = PxRect{60, 35, 160, 45}},
            .value = "Ada"};
        ASSERT_TRUE(edits_.send(FieldEdit{std::move(input), std::move(exe), focused, pid, window_pid}));
    }

    platform::Sender<FieldEdit> edits_;
    std::uint32_t app_pid_ = 0;
    capture_win32::WindowInfo app_;
};

TEST_F(PipelineFieldInput, EditsOutsideTheRecordedTimeAreDropped) {
    const Tick t = desktop_.tick() + 1000;
    const Tick f = t - 100;
    using Machine = CaptureStateMachine;
    struct Case {
        const char* name;
        std::function<void(Machine&)> arrange;
        bool sent;
    };
    const Case cases[] = {
        {"recording", [](Machine&) {}, true},
        {"seen at the restart point", [&](Machine& m) { m.restart_tick = t; }, false},
        {"focused at the restart point", [&](Machine& m) { m.restart_tick = f; }, false},
        {"focused after the restart point", [&](Machine& m) { m.restart_tick = f - 1; }, true},
        {"seen inside an excluded pause",
         [&](Machine& m) {
             m.pause_log.push_back({t - 1, t + 1, true});
         },
         false},
        {"a pause during the edit",
         [&](Machine& m) {
             m.pause_log.push_back({f + 10, f + 20, false});
         },
         false},
        {"a pause that ended at the focus",
         [&](Machine& m) {
             m.pause_log.push_back({f - 20, f, true});
         },
         false},
        {"a pause before the focus",
         [&](Machine& m) {
             m.pause_log.push_back({f - 20, f - 1, false});
         },
         true},
        {"a pause open since the edit", [&](Machine& m) { m.pending_pause_since = t; }, false},
        {"a pause open since later", [&](Machine& m) { m.pending_pause_since = t + 1; }, true},
        {"idle", [](Machine& m) { m.state = RecordingState::Idle{}; }, false},
        {"paused before the edit",
         [&](Machine& m) {
             m.state = RecordingState::Paused{PauseReason::User{}, t - 1};
         },
         false},
        {"paused at the edit",
         [&](Machine& m) {
             m.state = RecordingState::Paused{PauseReason::User{}, t};
         },
         true},
        {"stopping before the edit", [&](Machine& m) { m.state = RecordingState::Stopping{t - 1}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto m = inputs_.state.lock();
            *m = CaptureStateMachine{};
            m->state = RecordingState::Recording{};
            c.arrange(*m);
        }
        start();
        edit(t, f, app_pid_);
        pass();
        EXPECT_EQ(record_kinds(records()), c.sent ? std::vector<std::string>{"input"} : std::vector<std::string>{});
        EXPECT_EQ(machine().step_count, c.sent ? 1u : 0u);
    }
}

TEST_F(PipelineFieldInput, ThisProgramAndExcludedProgramsAreDropped) {
    inputs_.state.lock()->exclude_app_in_session("secret.exe");
    const auto secret_pid = desktop_.add_process({.exe_path = R"(C:\Apps\Secret.exe)"});
    const auto secret = capture_win32::read_window_info(
        desktop_.open_window({.title = "Secret", .bounds = {120, 10, 190, 60}, .pid = secret_pid}));
    start();
    const Tick t = desktop_.tick();
    struct Case {
        const char* name;
        std::uint32_t pid;
        std::optional<std::string> exe;
        std::uint32_t window_pid;
        bool sent;
    };
    const std::uint32_t own = run_->own_pid;
    const Case cases[] = {
        {"this program's element", own, "app.exe", app_pid_, false},
        {"this program's window", app_pid_, "app.exe", own, false},
        {"an unreadable element in a known program", 0, "app.exe", app_pid_, true},
        {"neither program known", 0, std::nullopt, 0, false},
        {"an excluded element", secret_pid, "app.exe", app_pid_, false},
        {"an excluded window", app_pid_, "SECRET.EXE", secret_pid, false},
    };
    for (const auto& c : cases) {
        edit(t, t, c.pid, c.exe, c.window_pid);
        pass();
        EXPECT_EQ(records().size(), c.sent ? 1u : 0u) << c.name;
    }

    // The focused field of an excluded program gives no screenshot.
    focus(t, secret);
    edit(t, t, app_pid_, "app.exe");
    pass();
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(sink_->shots(), std::vector<bool>{false});
}

TEST_F(PipelineFieldInput, TheFieldScreenshotGoesToTheEditOfItsFocus) {
    inputs_.config.monitor_scope = true;
    start();
    const Tick first = desktop_.tick();
    focus(first, app_);
    pass();
    // The user moved from the changed field straight into another one.
    advance(10ms);
    const Tick second = desktop_.tick();
    edit(second, first, app_pid_);
    focus(second, app_);
    pass();
    auto got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(json_has(got[0], "\"id\"")) << got[0];
    EXPECT_EQ(sink_->shots(), std::vector<bool>{false});

    advance(10ms);
    edit(desktop_.tick(), second, app_pid_);
    pass();
    got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(json_has(got[0], "\"id\":1,")) << got[0];
    EXPECT_TRUE(json_has(got[0], R"("title":"Form")")) << got[0];
    EXPECT_TRUE(json_has(got[0], R"("elementPct":{"x":30.0,"y":35.0,"w":50.0,"h":10.0})")) << got[0];
    EXPECT_EQ(sink_->shots(), std::vector<bool>{true});

    // Ids go on across runs of the recording's pipeline: "field-N" pictures
    // of a restarted run do not meet the earlier ones.
    start();
    focus(desktop_.tick(), app_);
    edit(desktop_.tick(), desktop_.tick(), app_pid_);
    pass();
    got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(json_has(got[0], "\"id\":2,")) << got[0];
}

class PipelineKeyRecords : public test_support::ClickFixture {
protected:
    void key_record(Tick tick) {
        ASSERT_TRUE(
            key_records_.send(PipelineFact{TypingRecord{.id = 5, .tick_ms = tick, .text = "hi"}, std::nullopt}));
    }
};

TEST_F(PipelineKeyRecords, RecordsOutsideTheRecordedTimeAreDropped) {
    link_key_thread();
    const Tick t = desktop_.tick() + 1000;
    start();
    inputs_.state.lock()->restart_tick = t - 50;
    inputs_.state.lock()->pause_log.push_back({t - 10, t + 10, false});
    for (const Tick tick : {t - 50, t - 9, t - 10, t + 10}) key_record(tick);
    ASSERT_TRUE(key_records_.send(PipelineFact{MissedRecord{1, 2}, std::nullopt}));
    pass();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"typing", "typing", "missed"}));
    EXPECT_EQ(machine().step_count, 3u);

    inputs_.state.lock()->state = RecordingState::Paused{PauseReason::User{}, t + 20};
    key_record(t + 20);
    key_record(t + 21);
    pass();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"typing"}));
    inputs_.state.lock()->state = RecordingState::Stopping{t + 30};
    key_record(t + 30);
    key_record(t + 31);
    pass();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"typing"}));
}

TEST_F(PipelineKeyRecords, TheFirstRecordOfAPassCompletesTheNavigationCandidate) {
    link_key_thread();
    start_typing_in_address_bar(open_app("chrome.exe", "Browser"));
    const Tick now = desktop_.tick();
    inputs_.state.lock()->pause_log.push_back({now - 100, now - 50, false});
    answer("https://a.example", false);
    for (int i = 0; i < 3; ++i) key_record(now - 75);
    pass();
    EXPECT_TRUE(records().empty());  // all dropped: the candidate waits

    advance(10ms);
    for (int i = 0; i < 3; ++i) key_record(desktop_.tick());
    pass();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"navigation", "typing", "typing", "typing"}));
}

TEST_F(PipelineKeyRecords, WithoutAKeyThreadNothingIsTaken) {
    auto [sender, receiver] = platform::make_channel<PipelineFact>();
    ASSERT_TRUE(sender.send(PipelineFact{TypingRecord{.tick_ms = desktop_.tick()}, std::nullopt}));
    start();
    pass();
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(machine().step_count, 0u);
}

}  // namespace
}  // namespace pavix::capture
