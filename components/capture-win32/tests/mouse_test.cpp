// Mouse input and clicks: which button, releases, repeats of touch taps, and
// the detail of the clicked window.

#include "input/input_thread.h"
#include "pavix/platform/win32.h"
#include "support/input_fixture.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;
using namespace std::chrono_literals;
using testing::InputFixture;

class MouseTest : public InputFixture {
protected:
    std::optional<PendingClick> only_click(std::uint8_t button) {
        const auto all = notices();
        EXPECT_EQ(all.size(), 1u);
        if (all.size() != 1) return std::nullopt;
        EXPECT_EQ(all[0].button, button);
        return take_pending_click(*shared_, all[0].sequence);
    }
};

TEST_F(MouseTest, SwappedButtonsMakeThePhysicalRightButtonTheLeftClick) {
    desktop_.set_system_metric(SM_SWAPBUTTON, 1);
    start();
    desktop_.press(sim::Button::right, {100, 100});
    desktop_.release(sim::Button::right, {110, 100});
    desktop_.press(sim::Button::left, {120, 100});
    settle();
    const auto clicks = notices();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].button, kLeftButton);
    EXPECT_EQ(clicks[1].button, kRightButton);
    const auto ups = button_ups();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].click_sequence, clicks[0].sequence);
    EXPECT_EQ(ups[0].x, 110);
}

TEST_F(MouseTest, OneReportWithAReleaseAndAPressGivesTheReleaseFirst) {
    start();
    desktop_.press(sim::Button::left, {10, 10});
    desktop_.mouse_report(RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_RIGHT_BUTTON_DOWN, {20, 20});
    desktop_.mouse_report(RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_DOWN | RI_MOUSE_MIDDLE_BUTTON_DOWN,
                          {30, 30}, {.injected = true});
    settle();
    const auto clicks = notices();
    ASSERT_EQ(clicks.size(), 3u);
    const auto ups = button_ups();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].click_sequence, clicks[0].sequence);  // released before the right click was taken
    EXPECT_EQ(clicks[1].button, kRightButton);
    EXPECT_EQ(clicks[1].x, 20);
    EXPECT_EQ(clicks[2].button, kLeftButton);  // one button per report: left wins
    EXPECT_TRUE(clicks[2].injected);
    EXPECT_FALSE(clicks[1].injected);
    EXPECT_EQ(mouse_moves(), 3u);
}

TEST_F(MouseTest, TheHookSourceRecordsTheSame) {
    start(MouseSource::Hook);
    desktop_.move_mouse({5, 5});
    desktop_.press(sim::Button::middle, {40, 50}, {.injected = true});
    desktop_.press(sim::Button::left, {60, 70});
    desktop_.release(sim::Button::left, {61, 71});
    settle();
    const auto clicks = notices();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], (ClickNotice{clicks[0].sequence, desktop_.tick(), 40, 50, kMiddleButton, true}));
    EXPECT_EQ(clicks[1].button, kLeftButton);
    EXPECT_EQ(button_ups().at(0).x, 61);
    EXPECT_EQ(mouse_moves(), 1u);
    EXPECT_EQ(shared_->last_mouse_tick.load(), desktop_.tick());
}

TEST_F(MouseTest, WhileNotCapturingOnlyTheClickStateChanges) {
    start(MouseSource::RawInput, false);
    shared_->button_state.with([](ButtonState& s) { s.held_left_click = 99; });
    desktop_.advance(5ms);
    desktop_.press(sim::Button::left, {7, 8});
    desktop_.release(sim::Button::left, {7, 8});
    settle();
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(button_ups().empty());
    EXPECT_EQ(shared_->last_click_tick.load(), desktop_.tick());
    const ClickState state = click_state();
    EXPECT_TRUE(state.down_was_left);
    EXPECT_EQ(state.last_left_click, (TickPoint{desktop_.tick(), 7, 8}));
    EXPECT_EQ(find_button_release(*shared_, 99).kind, ButtonRelease::Unknown);
}

// GetMessageTime answers a LONG: from 24.8 days of uptime on it is negative,
// and the tick must still be the one Windows stamped.
class LongUptimeTest : public InputFixture {
protected:
    LongUptimeTest() : InputFixture({.start_tick = 0x80000010u}) {}
};

TEST_F(LongUptimeTest, TicksPastTwoToTheThirtyFirstStayTheTicksWindowsGave) {
    start();
    desktop_.press(sim::Button::left, {1, 1});
    settle();
    EXPECT_EQ(notices().at(0).tick, 0x80000010u);
    EXPECT_EQ(shared_->last_click_tick.load(), 0x80000010u);
}

TEST_F(MouseTest, AMouseClickRepeatingATouchTapIsDropped) {
    const HANDLE screen =
        desktop_.add_digitizer({.collections = {{.x = {.logical_max = 1919}, .y = {.logical_max = 1079}}}});
    start();
    struct Case {
        std::chrono::milliseconds after;
        LONG dx;
        bool kept;
    };
    const Case cases[] = {{300ms, 30, false}, {500ms, 30, true}, {300ms, 41, true}, {400ms, 40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.after.count() << " ms, " << c.dx << " px");
        desktop_.advance(10s);  // far from the previous case
        desktop_.touch(screen, {{{.id = 1, .x = 500, .y = 500}}});
        desktop_.advance(50ms);
        desktop_.touch(screen, {{{.id = 1, .x = 500, .y = 500, .tip = false}}});
        settle();
        ASSERT_EQ(notices().size(), 1u);  // the tap itself
        desktop_.advance(c.after);
        desktop_.press(sim::Button::left, {500 + c.dx, 500});
        settle();
        EXPECT_EQ(notices().size(), c.kept ? 1u : 0u);
        desktop_.release(sim::Button::left, {500 + c.dx, 500});
    }
    // A press near a finger that is still down is a repeat too.
    desktop_.advance(10s);
    desktop_.touch(screen, {{{.id = 2, .x = 800, .y = 800}}});
    desktop_.press(sim::Button::left, {830, 770});
    settle();
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(shared_->button_state.with([](const ButtonState& s) { return s.held_left_click; }), std::nullopt);
}

// The title bar of a 400 x 300 window at (100, 100): minimise, maximise and
// close buttons at its top right, the caption left of them.
sim::WindowDesc titled_window(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    return {.class_name = "Notepad",
            .title = "notes.txt - Notepad",
            .bounds = {100, 100, 500, 400},
            .style = style,
            .hit_regions = {{{380, 100, 420, 130}, HTMINBUTTON},
                            {{420, 100, 460, 130}, HTMAXBUTTON},
                            {{460, 100, 500, 130}, HTCLOSE},
                            {{100, 100, 380, 130}, HTCAPTION}}};
}

TEST_F(MouseTest, TitleBarButtonsOfALeftClick) {
    desktop_.open_window(titled_window());
    const HWND zoomed = desktop_.open_window([] {
        auto desc = titled_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MAXIMIZE);
        for (auto& r : desc.hit_regions) r.rect.top += 1000, r.rect.bottom += 1000;
        desc.bounds = {100, 1100, 500, 1400};
        return desc;
    }());
    ASSERT_TRUE(zoomed);
    desktop_.add_monitor({.bounds = {0, 1080, 1920, 2160}});
    start();
    struct Case {
        POINT at;
        sim::Button button;
        TitleBarButton expected;
    };
    const Case cases[] = {
        {{470, 110}, sim::Button::left, TitleBarButton::Close},
        {{390, 110}, sim::Button::left, TitleBarButton::Minimise},
        {{430, 110}, sim::Button::left, TitleBarButton::Maximise},
        {{430, 1110}, sim::Button::left, TitleBarButton::Restore},
        {{200, 110}, sim::Button::left, TitleBarButton::none},
        {{300, 300}, sim::Button::left, TitleBarButton::none},
        {{470, 110}, sim::Button::right, TitleBarButton::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y);
        desktop_.press(c.button, c.at);
        desktop_.release(c.button, c.at);
        settle();
        const auto pending = only_click(c.button == sim::Button::left ? kLeftButton : kRightButton);
        ASSERT_TRUE(pending && pending->detail);
        EXPECT_EQ(pending->detail->title_bar_button, c.expected);
        EXPECT_EQ(pending->detail->window.title, "notes.txt - Notepad");
    }
}

TEST_F(MouseTest, TransparentAnswersClimbToTheParentAtMostEightTimes) {
    const HWND top = desktop_.open_window(titled_window());
    HWND parent = top;
    for (int depth = 0; depth < 3; ++depth)
        parent = desktop_.open_window({.bounds = {100, 100, 500, 400},
                                       .style = WS_CHILD | WS_VISIBLE,
                                       .parent = parent,
                                       .hit_default = HTTRANSPARENT});
    const HWND deep_top = desktop_.open_window({.bounds = {600, 100, 900, 400}, .hit_default = HTTRANSPARENT});
    parent = deep_top;
    for (int depth = 0; depth < 10; ++depth)
        parent = desktop_.open_window({.bounds = {600, 100, 900, 400},
                                       .style = WS_CHILD | WS_VISIBLE,
                                       .parent = parent,
                                       .hit_default = HTTRANSPARENT});
    start();
    desktop_.press(sim::Button::left, {470, 110});
    settle();
    EXPECT_EQ(only_click(kLeftButton)->detail->title_bar_button, TitleBarButton::Close);

    const std::size_t sends = desktop_.calls("SendMessageTimeoutW");
    desktop_.press(sim::Button::left, {700, 200});
    settle();
    EXPECT_EQ(only_click(kLeftButton)->detail->title_bar_button, TitleBarButton::none);
    EXPECT_EQ(desktop_.calls("SendMessageTimeoutW") - sends, 8u);
}

TEST_F(MouseTest, AHungWindowCostsAtMostThirtyMillisecondsAndTheClickStillCounts) {
    auto busy = titled_window();
    busy.answers_after_ms = 60'000;
    desktop_.open_window(busy);
    auto hung = titled_window();
    hung.bounds = {600, 100, 1000, 400};
    hung.hung = true;
    desktop_.open_window(hung);
    start();
    for (const POINT at : {POINT{470, 110}, POINT{970, 110}}) {
        SCOPED_TRACE(at.x);
        const auto before = desktop_.clock().elapsed();
        desktop_.press(sim::Button::left, at);
        settle();
        EXPECT_LE(desktop_.clock().elapsed() - before, 30ms);
        const auto pending = only_click(kLeftButton);
        ASSERT_TRUE(pending && pending->detail);
        EXPECT_EQ(pending->detail->title_bar_button, TitleBarButton::none);
    }
}

TEST_F(MouseTest, ClickDetailNamesTheWindowItsOwnersAndAPopUpsOwner) {
    const DWORD dialog_pid = desktop_.add_process({.exe_path = R"(C:\Apps\setup.exe)"});
    const HWND dialog =
        desktop_.open_window({.class_name = "#32770", .title = "Setup", .bounds = {0, 0, 600, 500}, .pid = dialog_pid});
    const HWND list = desktop_.open_window(
        {.class_name = "ComboLBox", .bounds = {50, 50, 250, 250}, .style = WS_POPUP | WS_VISIBLE, .pid = dialog_pid});
    desktop_.set_gui_thread(desktop_.main_thread(dialog_pid), {.active = dialog});
    const HWND own = desktop_.open_window(
        {.title = "Pavix", .bounds = {700, 0, 900, 200}, .pid = desktop_.own_pid(), .hit_default = HTCLOSE});
    ASSERT_TRUE(list && own);
    start();

    desktop_.press(sim::Button::right, {100, 100});
    settle();
    auto pending = only_click(kRightButton);
    ASSERT_TRUE(pending && pending->detail);
    EXPECT_EQ(pending->detail->window.class_name, "ComboLBox");
    ASSERT_TRUE(pending->detail->owner);
    EXPECT_EQ(pending->detail->owner->title, "Setup");
    EXPECT_EQ(pending->detail->owner->exe_path, R"(C:\Apps\setup.exe)");
    EXPECT_EQ(pending->top_windows.size(), 3u);

    desktop_.press(sim::Button::left, {800, 100});  // our own window: no title bar, no owner
    settle();
    pending = only_click(kLeftButton);
    ASSERT_TRUE(pending && pending->detail);
    EXPECT_EQ(pending->detail->window.pid, desktop_.own_pid());
    EXPECT_EQ(pending->detail->title_bar_button, TitleBarButton::none);

    desktop_.press(sim::Button::left, {1500, 900});  // nothing there
    settle();
    pending = only_click(kLeftButton);
    ASSERT_TRUE(pending);
    EXPECT_FALSE(pending->detail);
    EXPECT_EQ(pending->top_windows.size(), 3u);
}

}  // namespace
}  // namespace pavix::capture_win32
