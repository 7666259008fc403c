// Screenshots pixel by pixel on the simulated desktop, whose screen shows
// each window as a solid colour over a black desktop.

#include "pavix/capture/screenshot.h"

#include <gtest/gtest.h>

#include "pavix/capture/record_writer.h"
#include "pavix/json/writer.h"
#include "pavix/platform/sim/desktop.h"

namespace pavix::capture {
namespace {

using namespace pavix::win32;
using capture_win32::read_window_info;

// Colours as stored little-endian: R, G, B, A.
constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kBlue = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kYellow = 0xFF00FFFF;
constexpr std::uint32_t kDesktop = 0xFF000000;

// The pixel of the picture at a screen point.
std::uint32_t at(const Screenshot& shot, std::int32_t x, std::int32_t y) {
    const std::size_t i = (std::size_t(y - shot.rect.top) * shot.width + std::size_t(x - shot.rect.left)) * 4;
    return std::uint32_t{shot.pixels[i]} | std::uint32_t{shot.pixels[i + 1]} << 8 |
           std::uint32_t{shot.pixels[i + 2]} << 16 | std::uint32_t{shot.pixels[i + 3]} << 24;
}

struct Probe {
    std::int32_t x, y;
    std::uint32_t colour;
};

void expect_pixels(const Screenshot& shot, std::initializer_list<Probe> probes) {
    for (const auto& p : probes)
        EXPECT_EQ(at(shot, p.x, p.y), p.colour) << std::hex << "at " << std::dec << p.x << ", " << p.y;
}

Screenshot blank(PxRect area, std::uint32_t width, std::uint32_t height) {
    Screenshot shot;
    shot.rect = area;
    shot.width = width;
    shot.height = height;
    shot.pixels.assign(std::size_t{width} * height * 4, 0);
    return shot;
}

TEST(SubtractRect, CutsIntoTopBottomLeftAndRight) {
    EXPECT_EQ(subtract_rect({0, 0, 10, 10}, {2, 2, 5, 5}),
              (std::vector<PxRect>{{0, 0, 10, 2}, {0, 5, 10, 10}, {0, 2, 2, 5}, {5, 2, 10, 5}}));
    EXPECT_TRUE(subtract_rect({0, 0, 10, 10}, {-5, -5, 20, 20}).empty());
    EXPECT_EQ(subtract_rect({0, 0, 10, 10}, {20, 20, 30, 30}), (std::vector<PxRect>{{0, 0, 10, 10}}));
    EXPECT_EQ(subtract_rect({0, 0, 10, 10}, {10, 0, 20, 10}), (std::vector<PxRect>{{0, 0, 10, 10}})) << "edges touch";
    EXPECT_EQ(subtract_rect({0, 0, 10, 10}, {0, 0, 10, 4}), (std::vector<PxRect>{{0, 4, 10, 10}}));
}

TEST(VisibleRegions, CollectsWhatLiesAboveEverythingOpaque) {
    const StackedRect stack[] = {
        {{0, 0, 10, 10}, false, true},   // see-through: hides nothing
        {{5, 0, 20, 10}, false, false},  // opaque
        {{0, 0, 30, 10}, true, false},   // wanted: only its part right of 20 and left of 5
    };
    EXPECT_EQ(visible_regions(stack), (std::vector<PxRect>{{0, 0, 5, 10}, {20, 0, 30, 10}}));
}

TEST(FillRects, ScalesScreenPixelsToThePicture) {
    Screenshot shot = blank({100, 100, 2020, 1180}, 1920, 1080);
    const PxRect rects[] = {{0, 0, 200, 200}};
    fill_rects(shot, rects, kGreyFill);
    expect_pixels(shot, {{100, 100, kGreyFill}, {199, 199, kGreyFill}, {200, 199, 0}, {199, 200, 0}});
    EXPECT_EQ(std::vector<std::uint8_t>(shot.pixels.begin(), shot.pixels.begin() + 4),
              (std::vector<std::uint8_t>{0xD0, 0xD5, 0xDD, 0xFF}));

    // A picture of half the size: screen pixels 100..299 are picture pixels 0..99.
    Screenshot half = blank({100, 100, 2020, 1180}, 960, 540);
    const PxRect quarter[] = {{100, 100, 300, 300}, {2020, 0, 3000, 3000}};
    fill_rects(half, quarter, kBlackFill);
    EXPECT_EQ(half.pixels[(99 * 960 + 99) * 4 + 3], 0xFF);
    EXPECT_EQ(half.pixels[(100 * 960 + 99) * 4 + 3], 0);
    EXPECT_EQ(half.pixels[(99 * 960 + 100) * 4 + 3], 0);
}

class Screenshots : public ::testing::Test {
protected:
    HWND open(RECT bounds, std::uint32_t colour, DWORD pid = 0, sim::WindowDesc desc = {}) {
        desc.bounds = bounds;
        desc.colour = colour;
        desc.pid = pid;
        if (desc.title.empty()) desc.title = "window";
        return desktop_.open_window(desc);
    }

    sim::Desktop desktop_;
    DWORD app_ = desktop_.add_process({.exe_path = R"(C:\Apps\editor.exe)"});
    DWORD other_ = desktop_.add_process({.exe_path = R"(C:\Apps\chat.exe)"});
    DWORD own_ = desktop_.own_pid();
};

TEST_F(Screenshots, AnotherProgramOverTheStepsWindowTurnsGrey) {
    const HWND editor = open({100, 100, 900, 700}, kRed, app_);
    open({600, 450, 1100, 900}, kBlue, other_);
    const auto shot = capture_step_screenshot(read_window_info(editor), false, std::nullopt);
    ASSERT_TRUE(shot) << shot.error();
    EXPECT_EQ(shot->rect, (PxRect{100, 100, 900, 700}));
    EXPECT_EQ(shot->monitor, (PxRect{0, 0, 1920, 1080}));
    EXPECT_EQ(shot->width, 800u);
    expect_pixels(*shot, {{300, 300, kRed}, {800, 600, kGreyFill}, {650, 460, kGreyFill}});
    EXPECT_TRUE(shot->notifications.empty());
}

TEST_F(Screenshots, TheStepProgramsOwnDialogsAreNeverGrey) {
    // The dialog is the program's frontmost window: only windows above it
    // count as lying over the step, so the other program's window below it
    // keeps its pixels too.
    const HWND editor = open({100, 100, 900, 700}, kRed, app_);
    open({600, 450, 1100, 900}, kBlue, other_);
    open({550, 350, 700, 500}, kGreen, app_);
    auto shot = capture_step_screenshot(read_window_info(editor), false, std::nullopt);
    ASSERT_TRUE(shot);
    expect_pixels(*shot, {{300, 300, kRed}, {650, 470, kGreen}, {580, 360, kGreen}, {800, 600, kBlue}});

    // With a second window, windows between it and the program's dialog are
    // greyed, but not where the dialog hides them.
    const HWND second = open({1200, 100, 1500, 400}, kYellow, app_);
    desktop_.place_below(second, editor);  // the bottom of the stack
    shot = select_capture_monitor(false, PxRect{100, 100, 1500, 700}, 500, 400, std::nullopt);
    ASSERT_TRUE(shot);
    const CaptureTarget target{CaptureTarget::Window{{1200, 100, 1500, 400}, app_}, app_, {100, 100, 900, 700}};
    capture_screenshot(*shot, false, target, false, std::nullopt, false);
    expect_pixels(
        *shot,
        {{650, 470, kGreen}, {800, 600, kGreyFill}, {1300, 200, kYellow}, {300, 300, kRed}, {1100, 200, kGreyFill}});
}

TEST_F(Screenshots, WhenTheStepsWindowIsCoveredOnlyItsVisiblePartsStay) {
    const HWND editor = open({100, 100, 900, 700}, kRed, app_);
    open({400, 300, 1100, 900}, kBlue, other_);  // over the editor's centre
    open({0, 0, 300, 300}, kYellow, own_);       // this program's own window protects nothing
    const auto info = read_window_info(editor);
    auto shot = select_capture_monitor(false, std::nullopt, 500, 400, std::nullopt);  // the whole monitor
    ASSERT_TRUE(shot);
    ASSERT_TRUE(top_window_differs(editor, 500, 400));
    capture_screenshot(*shot, false, {std::nullopt, info.pid, {100, 100, 900, 700}}, false, std::nullopt, true);
    expect_pixels(*shot, {{350, 350, kRed},
                          {500, 400, kGreyFill},
                          {1500, 1000, kGreyFill},  // the bare desktop too
                          {50, 50, kGreyFill}});
}

TEST_F(Screenshots, SecondWindowOfTheStepKeepsBothAndGreysTheRest) {
    open({100, 100, 500, 500}, kRed, app_);
    open({600, 100, 900, 400}, kGreen, other_);
    auto shot = select_capture_monitor(false, PxRect{100, 100, 900, 500}, 300, 300, std::nullopt);
    ASSERT_TRUE(shot);
    const CaptureTarget target{CaptureTarget::Window{{600, 100, 900, 400}, other_}, app_, {100, 100, 500, 500}};
    capture_screenshot(*shot, false, target, false, std::nullopt, false);
    expect_pixels(*shot, {{300, 300, kRed}, {700, 200, kGreen}, {550, 300, kGreyFill}, {700, 450, kGreyFill}});
}

TEST_F(Screenshots, MonitorModeListsNotificationsAndGreysOnlyTheTouchKeyboard) {
    const DWORD shell = desktop_.add_process({.exe_path = R"(C:\Windows\ShellExperienceHost.exe)"});
    const DWORD keyboard = desktop_.add_process({.exe_path = R"(C:\Windows\SystemApps\TextInputHost.exe)"});
    const HWND editor = open({100, 100, 900, 700}, kRed, app_);
    open({600, 450, 1100, 900}, kBlue, other_);
    open({1500, 900, 1900, 1000}, kGreen, shell, {.class_name = "Windows.UI.Core.CoreWindow", .enumerated = false});
    open({0, 800, 1000, 1080}, kYellow, keyboard, {.ex_style = WS_EX_NOACTIVATE});

    const auto shot = capture_step_screenshot(read_window_info(editor), true, std::nullopt);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->rect, (PxRect{0, 0, 1920, 1080}));
    EXPECT_EQ(shot->notifications, (std::vector<PxRect>{{1500, 900, 1900, 1000}}));
    expect_pixels(*shot, {{800, 600, kBlue}, {1600, 950, kGreen}, {100, 900, kGreyFill}, {300, 300, kRed}});

    const RecordCapture capture = build_record_capture(*shot, true);
    EXPECT_EQ(capture.mode, RecordCapture::Mode::monitor);
    EXPECT_EQ(capture.notifications, (std::vector<PercentBox>{{78.125, 83.333, 20.833, 9.259}}));
}

TEST_F(Screenshots, ExcludedProgramsAreBlackWhereverTheyShow) {
    const DWORD keepass = desktop_.add_process({.exe_path = R"(C:\Tools\KeePass.exe)"});
    const DWORD helper = desktop_.add_process({.exe_path = R"(C:\Tools\helper.exe)"});
    const DWORD sealed = desktop_.add_process({.can_open = false});
    const HWND vault = open({100, 100, 500, 500}, kRed, keepass);
    open({300, 300, 700, 700}, kBlue, other_);                                // hides part of the vault
    open({100, 100, 200, 200}, kGreen, other_, {.ex_style = WS_EX_LAYERED});  // see-through: protects nothing
    open({400, 100, 500, 150}, kYellow, own_);                                // own window: protects nothing
    open({800, 100, 900, 200}, kGreen, helper, {.owner = vault});             // owned by the excluded program
    open({800, 300, 900, 400}, kGreen, sealed);                               // a program that cannot be named
    const HWND unnamed_owner = open({1000, 300, 1100, 400}, kBlue, sealed);
    open({1000, 100, 1100, 200}, kGreen, helper, {.owner = unnamed_owner});
    open({1200, 100, 1300, 200}, kGreen, helper);  // listed nowhere

    auto shot = select_capture_monitor(true, std::nullopt, 0, 0, std::nullopt);
    ASSERT_TRUE(shot);
    const Screenshot before = *shot;
    mask_excluded_windows(*shot, {});
    EXPECT_EQ(shot->pixels, before.pixels) << "an empty list changes nothing";

    const std::vector<std::string> excluded{" keepass.EXE"};
    mask_excluded_windows(*shot, excluded);
    expect_pixels(*shot, {{250, 250, kBlackFill},
                          {150, 150, kBlackFill},
                          {450, 120, kBlackFill},
                          {450, 450, kBlue},
                          {850, 150, kBlackFill},
                          {850, 350, kBlackFill},
                          {1050, 350, kBlackFill},
                          {1050, 150, kBlackFill},
                          {1250, 150, kGreen}});
}

TEST_F(Screenshots, ChoosesTheMonitorAndTheArea) {
    desktop_.add_monitor({.bounds = {1920, 0, 3840, 1080}, .device = R"(\\.\DISPLAY2)", .dpi = 144});
    desktop_.add_monitor({.bounds = {-1920, 0, 0, 1080}, .device = R"(\\.\DISPLAY3)"});
    desktop_.delay("grab_screen_area", std::chrono::milliseconds(25));

    // Across two monitors: the part on the monitor under the point.
    auto shot = select_capture_monitor(false, PxRect{1800, 100, 2200, 500}, 2000, 300, std::nullopt);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->rect, (PxRect{1920, 100, 2200, 500}));
    EXPECT_EQ(shot->monitor, (PxRect{1920, 0, 3840, 1080}));
    EXPECT_EQ(shot->scale, 1.5f);
    EXPECT_EQ(shot->capture_ms, 25.0);

    // A frame entirely off the monitor: the whole monitor, still in window mode.
    shot = select_capture_monitor(false, PxRect{2000, 100, 2200, 500}, 10, 10, std::nullopt);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->rect, (PxRect{0, 0, 1920, 1080}));
    EXPECT_EQ(build_record_capture(*shot, false).mode, RecordCapture::Mode::window);

    // The target monitor, wherever the point is.
    shot = select_capture_monitor(true, std::nullopt, 10, 10, PxRect{-1920, 0, 0, 1080});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->rect, (PxRect{-1920, 0, 0, 1080}));

    EXPECT_EQ(select_capture_monitor(true, std::nullopt, 10, 10, PxRect{-1920, 0, 0, 1200}).error(),
              "The selected monitor is no longer available");
    EXPECT_EQ(select_capture_monitor(true, std::nullopt, 5000, 10, std::nullopt).error(), "Not found monitor");
}

TEST_F(Screenshots, AStepWindowsCentreRoundsTowardZero) {
    desktop_.add_monitor({.bounds = {-1920, 0, 0, 1080}, .device = R"(\\.\DISPLAY2)"});
    const HWND window = open({-101, 0, 100, 50}, kRed, app_);
    const auto shot = capture_step_screenshot(read_window_info(window), false, std::nullopt);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->rect, (PxRect{-101, 0, 0, 50})) << "the centre x = -1 lies on the left monitor";
}

TEST(RecordCaptureJson, LeavesOutEmptyNotificationsAndHasNoImageYet) {
    Screenshot shot = blank({10, 20, 110, 70}, 100, 50);
    shot.monitor = {0, 0, 1920, 1080};
    shot.scale = 1.25f;
    auto json = [](const RecordCapture& capture) {
        std::string out;
        json::Writer writer(out, json::Layout::compact);
        write_record_capture(writer, capture);
        return out;
    };
    EXPECT_EQ(json(build_record_capture(shot, false)),
              R"({"mode":"window","rect":{"left":10,"top":20,"right":110,"bottom":70},)"
              R"("monitor":{"left":0,"top":0,"right":1920,"bottom":1080},"scale":1.25,"width":100,"height":50,)"
              R"("image":null})");
    shot.notifications = {{0, 0, 5, 5}, {60, 45, 200, 200}};  // the first lies outside the area
    EXPECT_EQ(build_record_capture(shot, false).notifications, (std::vector<PercentBox>{{50, 50, 50, 50}}));
}

TEST(ShellSurface, ByTheProgramAndExplorersClass) {
    struct Case {
        std::optional<std::string> exe;
        std::optional<std::string> class_name;
        bool shell;
    };
    const Case cases[] = {
        {R"(C:\Windows\explorer.exe)", "Shell_TrayWnd", true},
        {R"(C:\Windows\EXPLORER.EXE)", std::nullopt, true},
        {R"(C:\Windows\explorer.exe)", "CabinetWClass", false},
        {R"(C:\Windows\SystemApps\StartMenuExperienceHost.exe)", "Windows.UI.Core.CoreWindow", true},
        {R"(C:\Windows\System32\LockApp.exe)", std::nullopt, true},
        {R"(C:\Apps\notepad.exe)", "Notepad", false},
        {R"(C:\Apps\)", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe.value_or("(none)"));
        capture_win32::WindowInfo info;
        info.exe_path = c.exe;
        info.class_name = c.class_name;
        EXPECT_EQ(is_shell_surface(info), c.shell);
    }
}

}  // namespace
}  // namespace pavix::capture
