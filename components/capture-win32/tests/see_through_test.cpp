// The process-wide list of announced tool tips that window_at_point looks
// through, and frame windows hosting another process.

#include <gtest/gtest.h>

#include "pavix/capture-win32/window.h"
#include "pavix/platform/sim/desktop.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;

// One announcing program with a main window and owned, caption-less pop-ups
// side by side, each 10 pixels wide. The list lives as long as the process,
// so each test takes its windows out of it when it ends.
class SeeThroughList : public ::testing::Test {
protected:
    void TearDown() override {
        for (HWND window : made_) remove_see_through_window(window);
    }
    HWND open(sim::WindowDesc desc) { return made_.emplace_back(desktop_.open_window(std::move(desc))); }
    HWND popup(int index) {
        const LONG left = 10 * index;
        return open({.class_name = "Popup",
                     .bounds = {left, 0, left + 10, 10},
                     .style = WS_POPUP | WS_VISIBLE,
                     .pid = app_,
                     .owner = main_});
    }
    void announce(int index) { add_see_through_window(10 * index + 5, 5, app_); }
    // Whether the pop-up at `index` is looked through now.
    bool looked_through(int index) { return window_at_point(10 * index + 5, 5)->skipped; }

    sim::Desktop desktop_;
    DWORD app_ = desktop_.add_process({.exe_path = R"(C:\Apps\app.exe)"});
    HWND main_ = desktop_.open_window({.title = "App", .bounds = {0, 0, 800, 600}, .pid = app_});
    std::vector<HWND> made_;
};

TEST_F(SeeThroughList, KeepsTheEightNewestAndMovesARepeatToTheFront) {
    for (int i = 0; i < 9; ++i) popup(i);
    for (int i = 0; i < 8; ++i) announce(i);
    announce(0);  // again: now the newest, so pop-up 1 is the oldest
    announce(8);  // a ninth window drops the oldest
    EXPECT_TRUE(looked_through(0));
    EXPECT_FALSE(looked_through(1));
    for (int i = 2; i <= 8; ++i) EXPECT_TRUE(looked_through(i)) << i;
}

TEST_F(SeeThroughList, TakesOnlyOwnedCaptionLessPopUpsOfTheAnnouncer) {
    const DWORD other = desktop_.add_process({});
    struct Case {
        const char* what;
        sim::WindowDesc desc;
        DWORD announcer;
    };
    const Case cases[] = {
        {"title bar", {.bounds = {0, 0, 10, 10}, .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .owner = main_}, app_},
        {"app window",
         {.bounds = {0, 0, 10, 10}, .style = WS_POPUP | WS_VISIBLE, .ex_style = WS_EX_APPWINDOW, .owner = main_},
         app_},
        {"no owner", {.bounds = {0, 0, 10, 10}, .style = WS_POPUP | WS_VISIBLE}, app_},
        {"announced by another process",
         {.bounds = {0, 0, 10, 10}, .style = WS_POPUP | WS_VISIBLE, .owner = main_},
         other},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        c.desc.pid = app_;
        const HWND window = open(c.desc);
        add_see_through_window(5, 5, c.announcer);
        EXPECT_EQ(window_at_point(5, 5)->top, window);
        desktop_.close_window(window);
    }
}

TEST_F(SeeThroughList, ForgetsAWindowThatWentAwayOrChangedHands) {
    const HWND tip = popup(0);
    announce(0);
    ASSERT_TRUE(looked_through(0));
    desktop_.set_style(tip, WS_POPUP, 0);  // hidden: pruned at the next look
    (void)window_at_point(5, 5);
    desktop_.set_style(tip, WS_POPUP | WS_VISIBLE, 0);
    EXPECT_FALSE(looked_through(0));

    // An entry keeps the process that announced it: once its handle names a
    // window of another process, it is not looked through.
    announce(0);
    ASSERT_TRUE(looked_through(0));
    desktop_.set_window_process(tip, desktop_.add_process({}));
    EXPECT_EQ(window_at_point(5, 5)->top, tip);
}

TEST(FrameHostedProcess, FoundByADescendantOfAnotherProcessFirst) {
    sim::Desktop desktop;
    const DWORD host = desktop.add_process({.exe_path = R"(C:\Windows\System32\ApplicationFrameHost.exe)"});
    const DWORD app = desktop.add_process({.exe_path = R"(C:\Program Files\WindowsApps\Mail\HxOutlook.exe)"});
    const DWORD other = desktop.add_process({.exe_path = R"(C:\Program Files\WindowsApps\Calc\Calculator.exe)"});
    const HWND frame = desktop.open_window(
        {.class_name = "ApplicationFrameWindow", .title = "Mail", .bounds = {0, 0, 500, 400}, .pid = host});
    const HWND title_bar =
        desktop.open_window({.bounds = {0, 0, 500, 30}, .style = WS_CHILD | WS_VISIBLE, .pid = host, .parent = frame});
    desktop.open_window({.class_name = "Windows.UI.Core.CoreWindow",
                         .bounds = {0, 30, 500, 400},
                         .style = WS_CHILD | WS_VISIBLE,
                         .pid = app,
                         .parent = title_bar});
    // A CoreWindow of another app under the same title is not asked: the child decides.
    desktop.open_window(
        {.class_name = "Windows.UI.Core.CoreWindow", .title = "Mail", .pid = other, .enumerated = false});
    EXPECT_EQ(frame_hosted_process(frame), app);
    EXPECT_EQ(read_window_info(frame).hosted_exe, "HxOutlook.exe");

    // Letter case matters for the class: this is no frame.
    const HWND lookalike = desktop.open_window(
        {.class_name = "applicationframewindow", .title = "Mail", .bounds = {0, 0, 5, 5}, .pid = host});
    EXPECT_FALSE(read_window_info(lookalike).hosted_exe);
}

}  // namespace
}  // namespace pavix::capture_win32
