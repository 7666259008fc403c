// Foreground changes, app switches, excluded programs and typed navigation
// in the capture pipeline.

#include <gtest/gtest.h>

#include <regex>

#include "pavix/capture-win32/window.h"
#include "pavix/capture/programs.h"
#include "support/pipeline_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using test_support::record_json;

class PipelineForeground : public test_support::PipelineFixture {
protected:
    void change_to(win32::HWND window) {
        foreground(window);
        pass();
    }
    static bool has(const std::string& json, const std::string& part) { return json.find(part) != std::string::npos; }
};

TEST_F(PipelineForeground, GoingBackWithinTheHoldLeavesNothing) {
    const auto a = open_app("a.exe", "A");
    const auto b = open_app("b.exe", "B");
    const auto c = open_app("c.exe", "C");
    start_with(a);
    change_to(b);
    EXPECT_EQ(machine().step_count, 1u);
    advance(100ms);
    change_to(a);
    advance(500ms);
    pass();
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(machine().step_count, 0u);

    // A to B to C: B's switch is replaced; back to B withdraws C's.
    change_to(b);
    advance(100ms);
    change_to(c);
    EXPECT_EQ(machine().step_count, 1u);
    advance(100ms);
    change_to(b);
    advance(500ms);
    pass();
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(machine().step_count, 0u);
}

TEST_F(PipelineForeground, HoldExpirySendsWithAScreenshotAndAClickFlushesFirst) {
    const auto a = open_app("a.exe", "A");
    const auto b = open_app("b.exe", "B");
    start_with(a);
    const Tick e = desktop_.tick();
    change_to(b);
    advance(449ms);
    pass();
    EXPECT_TRUE(records().empty());
    advance(1ms);
    pass();
    auto got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "\"kind\":\"appSwitch\",\"id\":" + std::to_string(e) + ",\"tickMs\":" + std::to_string(e)))
        << got[0];
    EXPECT_TRUE(has(got[0], "\"capture\":")) << got[0];
    EXPECT_EQ(sink_->shots(), std::vector<bool>{true});

    inputs_.click_phase = [this](PipelineRun& run, const capture_win32::ClickNotice& click) {
        run.flush_pending_app_switch();
        run.send(DoubleClickRecord{click.sequence, click.tick});
    };
    change_to(a);
    queue_click(5);
    pass();
    got = records();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(has(got[0], "\"kind\":\"appSwitch\"")) << got[0];
    EXPECT_TRUE(has(got[1], "\"kind\":\"double\"")) << got[1];
}

TEST_F(PipelineForeground, FrameHostedAppsAreToldApartByTitle) {
    const auto host = desktop_.add_process({.exe_path = R"(C:\Windows\System32\ApplicationFrameHost.exe)"});
    const auto calc = desktop_.open_window({.title = "Calculator", .bounds = {10, 10, 110, 60}, .pid = host});
    const auto photos = desktop_.open_window({.title = "Photos", .bounds = {10, 10, 110, 60}, .pid = host});
    start_with(calc);
    change_to(calc);
    EXPECT_FALSE(run_->pending_app_switch());
    change_to(photos);
    EXPECT_TRUE(run_->pending_app_switch());
    advance(500ms);
    pass();
    desktop_.set_title(photos, "Photos - edited");
    change_to(photos);
    EXPECT_TRUE(run_->pending_app_switch());
}

TEST_F(PipelineForeground, QuietStartAndShellClickHoldBackSwitches) {
    const auto a = open_app("a.exe", "A");
    const auto b = open_app("b.exe", "B");
    start();
    change_to(a);
    advance(1999ms);
    change_to(b);
    EXPECT_FALSE(run_->pending_app_switch());
    EXPECT_EQ(machine().step_count, 0u);
    run_->note_click_recorded(true);
    advance(4999ms);
    change_to(a);
    EXPECT_FALSE(run_->pending_app_switch());  // the first change after the shell click
    change_to(b);
    EXPECT_TRUE(run_->pending_app_switch());
}

TEST_F(PipelineForeground, UnpromptedUnlessInputCameWithin3000MsBefore) {
    const auto a = open_app("a.exe", "A");
    const auto b = open_app("b.exe", "B");
    struct Case {
        std::int32_t key_before_ms;  // negative: none
        bool mouse_at_change;
        bool unprompted;
    };
    for (const Case c : {Case{3000, false, false}, Case{3001, false, true}, Case{-1, true, true}}) {
        inputs_.input = std::make_shared<capture_win32::InputShared>();
        inputs_.input->mouse_source_is_hook.store(true);
        advance(10s);  // the system's last input lies far back
        start_with(a);
        advance(5s);
        const Tick e = desktop_.tick();
        if (c.key_before_ms >= 0) inputs_.input->last_key_down_tick.store(e - c.key_before_ms);
        if (c.mouse_at_change) inputs_.input->last_mouse_tick.store(e);
        change_to(b);
        ASSERT_TRUE(run_->pending_app_switch());
        EXPECT_EQ(run_->pending_app_switch()->record.unprompted, c.unprompted) << c.key_before_ms;
    }
}

TEST_F(PipelineForeground, ExcludedProgramsPauseAndResumeTheRecording) {
    const auto a = open_app("a.exe", "A");
    const auto secret = open_app("Secret.exe", "Secret");
    inputs_.state.lock()->exclude_app_in_session("secret.exe");
    start_with(a);
    const Tick paused_at = desktop_.tick();
    change_to(secret);
    EXPECT_EQ(records(), (std::vector<std::string>{record_json(StateRecord{"paused", "An excluded application", paused_at})}));
    EXPECT_EQ(machine().state, (RecordingState::Paused{PauseReason::ExcludedApp{"secret.exe"}, paused_at}));
    EXPECT_FALSE(run_->pending_app_switch());
    advance(1s);
    const Tick back_at = desktop_.tick();
    change_to(a);
    EXPECT_EQ(records(), (std::vector<std::string>{record_json(StateRecord{"recording", "Back to a recorded app", back_at})}));
    EXPECT_EQ(machine().pause_log, (std::vector<PauseSpan>{{paused_at, back_at, true}}));
    EXPECT_TRUE(inputs_.input->capturing.load());

    ASSERT_TRUE(inputs_.state.lock()->transition_pause(PauseReason::User{}, desktop_.tick()));
    change_to(secret);
    change_to(a);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(machine().state.get_if<RecordingState::Paused>()->reason.is<PauseReason::User>());
}

TEST_F(PipelineForeground, ASwitchDroppedByAStopGivesItsStepBack) {
    const auto a = open_app("a.exe", "A");
    const auto b = open_app("b.exe", "B");
    start_with(a);
    change_to(b);
    EXPECT_EQ(machine().step_count, 1u);
    ASSERT_TRUE(inputs_.state.lock()->transition_stop(desktop_.tick()));
    inputs_.stop->store(true);
    EXPECT_EQ(pass(), PipelineRun::PassEnd::ended);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(machine().step_count, 0u);
}

TEST_F(PipelineForeground, TypedOriginsBecomeNavigationRecords) {
    // The browser in front: an origin request went out at once, and found the address bar focused.
    start_typing_in_address_bar(open_app("chrome.exe", "Browser"));
    const Tick t = desktop_.tick();
    answer("https://a.example", false);
    pass();
    advance(1499ms);
    pass();
    answer("https://a.example", false);
    pass();
    EXPECT_TRUE(records().empty());
    advance(1ms);
    pass();
    auto got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "\"kind\":\"navigation\",\"tickMs\":" + std::to_string(t) +
                                ",\"origin\":\"https://a.example\""))
        << got[0];
    // Navigation ids count up over the whole process, from 1.
    EXPECT_TRUE(std::regex_search(got[0], std::regex("\"id\":[1-9][0-9]*,"))) << got[0];
    EXPECT_EQ(machine().step_count, 1u);

    // A followed link: an origin without the address bar focused is not recorded.
    advance(1200ms);
    pass();
    answer("https://b.example", false);
    pass();
    advance(2s);
    pass();
    EXPECT_TRUE(records().empty());
}

TEST_F(PipelineForeground, AnUnansweredRequestStaysInFlightAndNoFurtherPollsAreMade) {
    connect_origin_reader();
    const auto browser = open_app("chrome.exe", "Browser");
    const auto other = open_app("a.exe", "A");
    start_with(browser);  // one request went out and was lost
    for (int i = 0; i < 5; ++i) {
        advance(1200ms);
        pass();
    }
    ASSERT_TRUE(origin_requests_.try_receive());
    EXPECT_FALSE(origin_requests_.try_receive());

    // The reader's thread has ended: its ends close. A new run sends once to
    // the closed channel, then polls no more; app switches go on.
    origin_requests_.reset();
    origin_replies_.reset();
    start_with(browser);
    const auto polls = [&] { return desktop_.calls("GetForegroundWindow"); };
    for (int i = 0; i < 3; ++i) {
        const auto before = polls();
        advance(1200ms);
        pass();
        EXPECT_EQ(polls() - before, 1u) << "the elevated-window check only";
    }
    change_to(other);
    advance(450ms);
    pass();
    const auto got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "\"kind\":\"appSwitch\"")) << got[0];
}

TEST_F(PipelineForeground, ARedirectChainIsCutAt8SAndAStopSendsItWithoutScreenshot) {
    connect_origin_reader();
    const auto browser = open_app("firefox", "Browser");
    // Answers every request waiting, then lets the loop read the replies and poll again.
    const auto serve = [&](std::optional<std::string> origin, bool focused) {
        while (auto r = origin_requests_.try_receive())
            ASSERT_TRUE(origin_replies_.send(OriginReply{origin, focused, std::get<OriginRequest::Read>(r->value).id}));
        pass();
        advance(400ms);
        pass();
    };
    start_with(browser);
    serve(std::nullopt, true);
    const auto first = desktop_.clock().now();
    std::string last;
    std::vector<std::string> got;
    // A new origin every 400 ms never settles for 1.5 s.
    for (int i = 0; i < 30 && got.empty(); ++i) {
        last = "https://r" + std::to_string(i) + ".example";
        serve(last, false);
        got = records();
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "\"origin\":\"" + last + "\"")) << got[0];
    EXPECT_GE(desktop_.clock().now() - first, 8s);
    EXPECT_LT(desktop_.clock().now() - first, 9s);
    EXPECT_EQ(machine().step_count, 1u);

    // Typed again; the recording stops before the origin settles.
    serve(std::nullopt, true);
    serve("https://typed.example", false);
    ASSERT_TRUE(inputs_.state.lock()->transition_stop(desktop_.tick()));
    inputs_.stop->store(true);
    EXPECT_EQ(pass(), PipelineRun::PassEnd::ended);
    got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "\"origin\":\"https://typed.example\"")) << got[0];
    EXPECT_FALSE(has(got[0], "\"id\":")) << got[0];
    EXPECT_FALSE(has(got[0], "\"capture\":")) << got[0];
    EXPECT_EQ(sink_->shots(), std::vector<bool>{false});
}

}  // namespace
}  // namespace pavix::capture
