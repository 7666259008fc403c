// The window queries a click needs: the window under a point (looking
// through tool tips), window information and the windows on screen.

#include "pavix/capture-win32/window.h"

#include <gtest/gtest.h>

#include "pavix/platform/sim/desktop.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;

sim::WindowDesc tool_tip(const char* class_name = "tooltips_class32") {
    return {.class_name = class_name, .bounds = {100, 100, 300, 130}, .style = WS_POPUP | WS_VISIBLE};
}

TEST(WindowAtPoint, LooksThroughAtMostThreeToolTips) {
    sim::Desktop desktop;
    const HWND editor = desktop.open_window({.class_name = "Editor", .bounds = {0, 0, 800, 600}});
    const HWND field = desktop.open_window(
        {.class_name = "Edit", .bounds = {50, 50, 400, 400}, .style = WS_CHILD | WS_VISIBLE, .parent = editor});
    desktop.open_window({.bounds = {0, 0, 800, 600}, .ex_style = WS_EX_LAYERED | WS_EX_TRANSPARENT});
    const HWND first = desktop.open_window(tool_tip("TOOLTIPS_CLASS32"));

    auto at = window_at_point(150, 110);
    ASSERT_TRUE(at);
    EXPECT_TRUE(at->skipped);
    EXPECT_EQ(at->hit_root, first);
    EXPECT_EQ(at->top, editor);
    EXPECT_EQ(at->child, field);

    desktop.open_window(tool_tip());
    const HWND third = desktop.open_window(tool_tip());
    EXPECT_EQ(window_at_point(150, 110)->top, editor);
    const HWND fourth = desktop.open_window(tool_tip());
    at = window_at_point(150, 110);
    EXPECT_FALSE(at->skipped);
    EXPECT_EQ(at->top, fourth);
    EXPECT_NE(third, fourth);

    at = window_at_point(500, 500);  // no tool tip here: nothing skipped
    EXPECT_FALSE(at->skipped);
    EXPECT_EQ(at->top, editor);
    EXPECT_EQ(at->child, editor);
    EXPECT_FALSE(window_at_point(1000, 900));
    EXPECT_TRUE(process_ids_at_point(1000, 900).empty());
}

TEST(WindowAtPoint, SeeThroughListTakesOwnedCaptionLessPopUpsOfTheAnnouncer) {
    sim::Desktop desktop;
    const DWORD app = desktop.add_process({.exe_path = R"(C:\Apps\app.exe)"});
    const HWND main = desktop.open_window({.title = "App", .bounds = {0, 0, 800, 600}, .pid = app});
    sim::WindowDesc popup{.class_name = "Xaml_WindowedPopupClass",
                          .bounds = {100, 100, 300, 200},
                          .style = WS_POPUP | WS_VISIBLE,
                          .pid = app,
                          .owner = main};
    const HWND tip = desktop.open_window(popup);

    add_see_through_window(150, 150, app + 4);  // another process announced it
    EXPECT_EQ(window_at_point(150, 150)->top, tip);
    add_see_through_window(150, 150, app);
    auto at = window_at_point(150, 150);
    EXPECT_EQ(at->top, main);
    EXPECT_EQ(at->hit_root, tip);
    EXPECT_EQ(window_process_ids(at->top, at->skipped, at->hit_root), std::vector<std::uint32_t>{app});

    desktop.set_cloaked(tip, true);  // gone from the list at the next look
    desktop.set_cloaked(tip, false);
    EXPECT_EQ(window_at_point(150, 150)->top, main);
    desktop.set_style(tip, WS_POPUP, 0);
    (void)window_at_point(150, 150);
    desktop.set_style(tip, WS_POPUP | WS_VISIBLE, 0);
    EXPECT_EQ(window_at_point(150, 150)->top, tip);

    add_see_through_window(150, 150, app);
    remove_see_through_window(tip);
    EXPECT_EQ(window_at_point(150, 150)->top, tip);
}

TEST(WindowInfo, ReadsProgramElevationAndHostedApp) {
    sim::Desktop desktop;
    const DWORD admin = desktop.add_process({.exe_path = R"(C:\Tools\regedit.exe)", .elevated = true});
    const DWORD sealed = desktop.add_process({.exe_path = R"(C:\Tools\sealed.exe)", .token_readable = false});
    const DWORD host = desktop.add_process({.exe_path = R"(C:\Windows\System32\ApplicationFrameHost.exe)"});
    const DWORD calc = desktop.add_process({.exe_path = R"(C:\Program Files\WindowsApps\Calc\Calculator.exe)"});

    const HWND regedit = desktop.open_window(
        {.title = "Registry Editor", .bounds = {0, 0, 10, 10}, .pid = admin, .frame = RECT{1, 1, 9, 9}});
    WindowInfo info = read_window_info(regedit);
    EXPECT_EQ(info.title, "Registry Editor");
    EXPECT_EQ(info.exe_path, R"(C:\Tools\regedit.exe)");
    EXPECT_EQ(info.elevation, Elevation::Elevated);
    EXPECT_EQ(info.frame, (PxRect{1, 1, 9, 9}));
    EXPECT_EQ(info.class_name, "SimWindow");
    EXPECT_FALSE(info.hosted_exe);
    EXPECT_EQ(read_window_info(desktop.open_window({.bounds = {0, 0, 5, 5}, .pid = sealed})).elevation,
              Elevation::Unknown);
    EXPECT_EQ(process_exe_name(admin), "regedit.exe");

    const HWND frame = desktop.open_window(
        {.class_name = "ApplicationFrameWindow", .title = "Calculator", .bounds = {0, 0, 300, 400}, .pid = host});
    desktop.open_window({.class_name = "Windows.UI.Core.CoreWindow",
                         .title = "Calculator",
                         .bounds = {0, 0, 300, 400},
                         .pid = calc,
                         .enumerated = false});
    EXPECT_EQ(read_window_info(frame).hosted_exe, "Calculator.exe");
    desktop.set_title(frame, "  ");
    EXPECT_FALSE(read_window_info(frame).hosted_exe);
    EXPECT_EQ(desktop.open_handles(), 0u);
}

TEST(TopWindows, ShellSurfacesFirstThenTheRestInZOrder) {
    sim::Desktop desktop;
    const DWORD shell = desktop.add_process({.exe_path = R"(C:\Windows\ShellExperienceHost.exe)"});
    const DWORD other = desktop.add_process({.exe_path = R"(C:\Apps\photos.exe)"});
    const HWND plain = desktop.open_window({.bounds = {0, 0, 100, 100}});
    const HWND layered = desktop.open_window({.bounds = {0, 0, 100, 100}, .ex_style = WS_EX_LAYERED});
    desktop.open_window({.bounds = {0, 0, 0, 100}});  // empty frame: not listed
    desktop.open_window({.bounds = {0, 0, 100, 100}, .cloaked = true});
    const HWND toast = desktop.open_window({.class_name = "Windows.UI.Core.CoreWindow",
                                            .bounds = {1500, 900, 1900, 1000},
                                            .pid = shell,
                                            .enumerated = false});
    desktop.open_window(
        {.class_name = "Windows.UI.Core.CoreWindow", .bounds = {0, 0, 100, 100}, .pid = other, .enumerated = false});
    const auto windows = visible_top_windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].hwnd, toast);
    EXPECT_TRUE(windows[0].shell_core_window && windows[0].see_through);
    EXPECT_EQ(windows[1].hwnd, layered);
    EXPECT_TRUE(windows[1].see_through);
    EXPECT_FALSE(windows[1].click_through);
    EXPECT_EQ(windows[2].hwnd, plain);
}

TEST(OwnerProcessIds, TakesEightOwnersAndTheRootOwner) {
    sim::Desktop desktop;
    std::vector<DWORD> pids;
    HWND owner{};
    for (int i = 0; i < 10; ++i) {
        pids.push_back(desktop.add_process({}));
        owner = desktop.open_window({.bounds = {0, 0, 10, 10}, .pid = pids.back(), .owner = owner});
    }
    const HWND popup = desktop.open_window({.bounds = {0, 0, 10, 10}, .pid = pids.back(), .owner = owner});
    std::vector<std::uint32_t> expected;
    for (int i = 9; i >= 2; --i) expected.push_back(pids[i]);
    expected.push_back(pids[0]);  // the root owner
    EXPECT_EQ(owner_process_ids(popup), expected);
}

}  // namespace
}  // namespace pavix::capture_win32
