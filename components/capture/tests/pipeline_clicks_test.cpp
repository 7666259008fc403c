// The click phase: admission, double clicks, this program's and excluded
// programs' windows, failures, framing, and the key thread's click log.

#include <gtest/gtest.h>

#include <limits>

#include "support/click_fixture.h"

namespace pavix::capture {
namespace {

using namespace std::chrono_literals;
using test_support::json_has;
using test_support::record_kinds;
using win32::sim::Button;

class PipelineClicks : public test_support::ClickFixture {
protected:
    // A click queued as the input thread would, without its detail.
    void queue_at(std::uint64_t sequence, Tick tick, std::int32_t x = 50, std::int32_t y = 30) {
        EXPECT_TRUE(inputs_.input->click_queue.push(capture_win32::ClickNotice{sequence, tick, x, y}));
        EXPECT_EQ(pass(), PipelineRun::PassEnd::click_handled);
    }
};

TEST_F(PipelineClicks, AdmissionByTheRecordedTimeAndTheState) {
    open_app("app.exe", "App");
    const Tick t = desktop_.tick() + 1000;
    using Machine = CaptureStateMachine;
    struct Case {
        const char* name;
        std::function<void(Machine&)> arrange;
        Tick tick;
        bool admitted;
    };
    const Case cases[] = {
        {"at the restart point", [&](Machine& m) { m.restart_tick = t; }, t, false},
        {"just after it", [&](Machine& m) { m.restart_tick = t; }, t + 1, true},
        {"inside a pause",
         [&](Machine& m) {
             m.pause_log.push_back({t - 10, t + 10, false});
         },
         t, false},
        {"at a pause's start",
         [&](Machine& m) {
             m.pause_log.push_back({t, t + 10, false});
         },
         t, true},
        {"at a pause's end",
         [&](Machine& m) {
             m.pause_log.push_back({t - 10, t, false});
         },
         t, true},
        {"inside an excluded pause",
         [&](Machine& m) {
             m.pause_log.push_back({t - 10, t + 10, true});
         },
         t, true},
        {"paused by the user, before",
         [&](Machine& m) {
             m.state = RecordingState::Paused{PauseReason::User{}, t};
         },
         t, true},
        {"paused by the user, after",
         [&](Machine& m) {
             m.state = RecordingState::Paused{PauseReason::User{}, t};
         },
         t + 1, false},
        {"paused for an excluded app",
         [&](Machine& m) {
             m.state = RecordingState::Paused{PauseReason::ExcludedApp{"x.exe"}, t};
         },
         t + 5, true},
        {"stopping, before", [&](Machine& m) { m.state = RecordingState::Stopping{t}; }, t, true},
        {"stopping, after", [&](Machine& m) { m.state = RecordingState::Stopping{t}; }, t + 1, false},
        {"idle", [&](Machine& m) { m.state = RecordingState::Idle{}; }, t, false},
    };
    std::uint64_t sequence = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto m = inputs_.state.lock();
            *m = CaptureStateMachine{};
            m->state = RecordingState::Recording{};
            c.arrange(*m);
        }
        start();
        queue_at(++sequence, c.tick);
        EXPECT_EQ(record_kinds(records()), c.admitted ? std::vector<std::string>{"click"} : std::vector<std::string>{});
        EXPECT_EQ(machine().step_count, c.admitted ? 1u : 0u);
    }
}

TEST_F(PipelineClicks, AClickOutsideTheTargetMonitorIsCountedOnlyWhenAdmitted) {
    open_app("app.exe", "App");
    inputs_.config.target_monitor = PxRect{0, 0, 100, 100};
    start();
    queue_at(1, desktop_.tick(), 105, 30);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(machine().other_screen_clicks, 1u);
    EXPECT_EQ(machine().step_count, 0u);
    inputs_.state.lock()->state = RecordingState::Idle{};
    queue_at(2, desktop_.tick(), 105, 30);
    EXPECT_EQ(machine().other_screen_clicks, 1u);
}

TEST_F(PipelineClicks, DoubleClicksPairTheSameButtonCloseInTimeAndPlace) {
    open_app("app.exe", "App");
    start_input();
    desktop_.click({50, 30});
    advance(1ms);
    desktop_.click({51, 31});
    advance(1ms);
    desktop_.click({51, 31});
    settle_and_run();
    auto got = records();
    ASSERT_EQ(record_kinds(got), (std::vector<std::string>{"click", "double", "click"}));
    const auto first_id = got[0].substr(got[0].find("\"id\":") + 5,
                                        got[0].find(',', got[0].find("\"id\":")) - got[0].find("\"id\":") - 5);
    EXPECT_TRUE(json_has(got[1], "\"of\":" + first_id)) << got[1];
    EXPECT_EQ(machine().step_count, 2u);

    advance(1s);
    desktop_.click({50, 30});
    advance(1ms);
    desktop_.click({50, 30}, Button::right);
    settle_and_run();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"click", "click"}));
}

TEST_F(PipelineClicks, AQuickClickAfterADroppedOneIsANewClick) {
    open_app("app.exe", "App");
    const auto secret = desktop_.add_process({.exe_path = R"(C:\Apps\secret.exe)"});
    desktop_.open_window({.title = "Secret", .bounds = {120, 10, 190, 60}, .pid = secret});
    desktop_.open_window({.title = "Own", .bounds = {10, 70, 190, 95}, .pid = desktop_.own_pid()});
    inputs_.state.lock()->exclude_app_in_session("secret.exe");
    start_input();
    desktop_.click({50, 30});
    advance(1ms);
    desktop_.click({150, 30});  // excluded: dropped
    advance(1ms);
    desktop_.click({50, 30});
    settle_and_run();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"click", "click"}));
    advance(1ms);
    desktop_.click({50, 80});  // this program: dropped
    advance(1ms);
    desktop_.click({50, 30});
    settle_and_run();
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"click"}));
}

TEST_F(PipelineClicks, ThisProgramsAndExcludedProgramsWindowsAreNotSteps) {
    const auto own = desktop_.open_window({.title = "Pavix", .bounds = {0, 0, 40, 40}, .pid = desktop_.own_pid()});
    desktop_.open_window({.title = "Owned",
                          .bounds = {40, 0, 80, 40},
                          .pid = desktop_.add_process({.exe_path = R"(C:\A\tool.exe)"}),
                          .owner = own});
    desktop_.open_window({.title = "Named",
                          .bounds = {80, 0, 120, 40},
                          .pid = desktop_.add_process({.exe_path = R"(C:\Pavix\zuvrak-pavix.exe)"})});
    const auto excluded_pid = desktop_.add_process({.exe_path = R"(C:\A\Secret.exe)"});
    const auto excluded = desktop_.open_window({.title = "Secret", .bounds = {120, 0, 160, 40}, .pid = excluded_pid});
    desktop_.open_window({.title = "Owned by secret",
                          .bounds = {160, 0, 200, 40},
                          .style = win32::WS_POPUP | win32::WS_VISIBLE,
                          .pid = desktop_.add_process({.exe_path = R"(C:\A\b.exe)"}),
                          .owner = excluded});
    inputs_.state.lock()->exclude_app_in_session("secret.exe");
    start_input();
    for (const std::int32_t x : {20, 60, 100, 140, 180}) {
        desktop_.click({x, 20});
        advance(1s);
    }
    settle_and_run();
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(machine().step_count, 0u);
}

TEST_F(PipelineClicks, OwnTaskbarButtonsAreDroppedByName) {
    const auto explorer = desktop_.add_process({.exe_path = R"(C:\Windows\explorer.exe)"});
    desktop_.open_window({.class_name = "Shell_TrayWnd", .title = "", .bounds = {0, 60, 200, 100}, .pid = explorer});
    start_input();
    std::string name;
    script([&](const LookupRequest::Lookup&) { return ElementInfo{.control_type = "Button", .name = name}; });
    struct Case {
        const char* name;
        bool recorded;
    };
    for (const Case c : {Case{"Pavix", false}, Case{"  Pavix - Guide ", false}, Case{"Pavix by Zuvrak", false},
                         Case{"Pavix, 2 windows", false}, Case{"Pavixel", true}}) {
        name = c.name;
        click_at({50, 80});
        advance(1s);
        EXPECT_EQ(record_kinds(records()).size(), c.recorded ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(machine().step_count, 1u);
}

TEST_F(PipelineClicks, AClickWithoutAWindowIsMissedAndDegradesTheRecording) {
    start();
    queue_at(4, desktop_.tick(), 150, 80);
    auto got = records();
    EXPECT_EQ(got, (std::vector<std::string>{test_support::record_json(MissedRecord{1, 4}),
                                             test_support::record_json(StateRecord{
                                                 "degraded", "a click could not be captured", desktop_.tick()})}));
    EXPECT_EQ(machine().state, RecordingState{RecordingState::Degraded{DegradedReason::CaptureFailed{4}}});
    EXPECT_EQ(machine().missed_count, 1u);
    EXPECT_EQ(machine().step_count, 1u);

    // Paused for an excluded program: the state stays, the records are sent.
    inputs_.state.lock()->state = RecordingState::Paused{PauseReason::ExcludedApp{"x.exe"}, desktop_.tick()};
    queue_at(5, desktop_.tick(), 150, 80);
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"missed", "state"}));
    EXPECT_TRUE(machine().state.is<RecordingState::Paused>());
}

TEST_F(PipelineClicks, AClickOnAMonitorThatIsGoneFailsWithALine) {
    open_app("app.exe", "App");
    inputs_.config.target_monitor = PxRect{0, 0, 1000, 1000};
    start();
    testing::internal::CaptureStderr();
    queue_at(5, desktop_.tick());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "screenshot failed for click 5: The selected monitor is no longer available\n");
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"missed", "state"}));
    EXPECT_TRUE(machine().state.is<RecordingState::Degraded>());
}

TEST_F(PipelineClicks, FramingOfTouchKeyboardRemoteClientsAndPopUps) {
    const auto app = open_app("app.exe", "App");
    const auto keyboard = desktop_.add_process({.exe_path = R"(C:\Windows\SystemApps\TextInputHost.exe)"});
    desktop_.open_window({.title = "Keyboard", .bounds = {0, 70, 100, 100}, .pid = keyboard});
    const auto remote = desktop_.add_process({.exe_path = R"(C:\Windows\System32\MSTSC.EXE)"});
    desktop_.open_window({.title = "Remote", .bounds = {150, 0, 200, 60}, .pid = remote});
    desktop_.open_window({.title = "",
                          .bounds = {115, 0, 145, 40},
                          .style = win32::WS_POPUP | win32::WS_VISIBLE,
                          .pid = desktop_.add_process({.exe_path = R"(C:\A\menu.exe)"}),
                          .owner = app});
    desktop_.set_foreground(app);
    script([](const LookupRequest::Lookup&) { return ElementInfo{.control_type = "Button", .name = "Go"}; });
    start_input();

    click_at({50, 80});
    auto got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(json_has(got[0], R"("uia":{"status":"skipped")")) << got[0];
    EXPECT_TRUE(json_has(got[0], R"("error":"input panel")")) << got[0];
    EXPECT_TRUE(json_has(got[0], R"("rect":{"left":0,"top":10,"right":110,"bottom":100})")) << got[0];
    EXPECT_TRUE(json_has(got[0], R"("element":null)")) << got[0];

    advance(1s);
    click_at({170, 30});
    got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(json_has(got[0], R"("error":"remote session")")) << got[0];

    advance(1s);
    click_at({130, 20});
    got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(json_has(got[0], R"("ownerTitle":"App")")) << got[0];
    EXPECT_EQ(lookups().size(), 1u);  // only the pop-up's element was read
}

TEST_F(PipelineClicks, AClickCompletesThePendingAppSwitchThenTheNavigationFirst) {
    const auto browser = open_app("chrome.exe", "Browser");
    const auto other = open_app("b.exe", "B");
    start_typing_in_address_bar(browser);
    answer("https://a.example", false);
    foreground(other);
    queue_at(1, desktop_.tick());
    EXPECT_EQ(record_kinds(records()), (std::vector<std::string>{"appSwitch", "navigation", "click"}));
}

TEST_F(PipelineClicks, OrderWithinAPassAndTheStepCount) {
    const auto app = open_app("app.exe", "App");
    inputs_.state.lock()->step_count = std::numeric_limits<std::uint64_t>::max();
    start();
    const Tick tick = desktop_.tick();
    advance(7ms);
    queue_at(1, tick);
    auto got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(json_has(got[0], "\"queueDelayMs\":7")) << got[0];
    EXPECT_EQ(machine().step_count, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(machine().last_click_id, 1u);
    (void)app;
}

TEST_F(PipelineClicks, TheClickLogKeepsThe32NewestClicksAndWhatTheyHit) {
    open_app("app.exe", "App");
    const auto remote = desktop_.add_process({.exe_path = R"(C:\Apps\mstsc.exe)"});
    desktop_.open_window({.title = "Remote", .bounds = {150, 0, 200, 60}, .pid = remote});
    desktop_.open_window({.title = "Own", .bounds = {10, 70, 190, 95}, .pid = desktop_.own_pid()});
    auto log = link_key_thread();
    script([](const LookupRequest::Lookup& l) -> std::optional<ElementInfo> {
        if (l.x == 50) return ElementInfo{.control_type = "DataItem", .name = "B2", .bounds = PxRect{40, 20, 80, 40}};
        return std::nullopt;
    });
    start();
    queue_at(1, desktop_.tick(), 50, 30);          // a cell
    queue_at(2, desktop_.tick() + 1000, 60, 45);   // nothing read there
    queue_at(3, desktop_.tick() + 2000, 170, 30);  // a remote client: not readable
    const auto notices = log->with([](const ClickFeed& f) { return f.notices; });
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].element_state, 0);
    EXPECT_EQ(notices[0].text, std::optional<std::string>("B2"));
    EXPECT_EQ(notices[1].element_state, 1);
    EXPECT_EQ(notices[1].text, std::nullopt);
    // A window that may not be read ends its lookup without an element: the
    // key thread must not wait for one (-1 is for a lookup still running).
    EXPECT_EQ(notices[2].element_state, 1);
    EXPECT_EQ(notices[2].element, std::nullopt);
    EXPECT_EQ(notices[2].number, 3u);

    // A dropped click is not logged, but its tick is.
    queue_at(4, desktop_.tick() + 3000, 50, 80);
    EXPECT_EQ(log->with([](const ClickFeed& f) { return f.notices.size(); }), 3u);
    EXPECT_EQ(log->with([](const ClickFeed& f) { return f.latest_click_tick; }), desktop_.tick() + 3000);

    for (std::uint64_t i = 5; i < 5 + 32; ++i) queue_at(i, desktop_.tick() + 4000 + 1000 * Tick(i), 60, 45);
    const auto after = log->with([](const ClickFeed& f) { return f; });
    ASSERT_EQ(after.notices.size(), 32u);
    EXPECT_EQ(after.notices.front().number, 4u);
    EXPECT_EQ(after.counter, 35u);
}

}  // namespace
}  // namespace pavix::capture
