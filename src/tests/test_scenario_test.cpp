// The test control's scenario: the desktop named by PAVIX_TEST_SCENARIO is
// the one the program sees from the start.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "pavix/capture-win32/window.h"
#include "pavix/platform/win32/monitors.h"
#include "shell/test_control.h"
#include "support/temp_folder.h"

namespace pavix::app {
namespace {

using library::testing::TempFolder;
using library::testing::write_text;

constexpr std::string_view kTwoScreensWithNotepad = R"({
  "monitors": [{"bounds": [0, 0, 1920, 1080], "primary": true},
               {"bounds": [1920, 0, 3840, 1080], "device": "\\\\.\\DISPLAY2"}],
  "processes": [{"name": "notepad", "exe": "C:\\Windows\\notepad.exe"}],
  "windows": [{"name": "editor", "process": "notepad", "title": "Untitled - Notepad",
               "bounds": [2000, 100, 2800, 700]}],
  "input": [{"click": [2100, 200]}]
})";

class TestScenarioInstall : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("PAVIX_TEST_CONTROL", "1", 1); }
    void TearDown() override {
        ::unsetenv("PAVIX_TEST_CONTROL");
        ::unsetenv("PAVIX_TEST_SCENARIO");
    }
    void name_scenario(std::string_view text) {
        write_text(folder_ / "scenario.json", text);
        ::setenv("PAVIX_TEST_SCENARIO", (folder_ / "scenario.json").c_str(), 1);
    }
    TempFolder folder_;
};

TEST_F(TestScenarioInstall, TheProgramSeesTheScenariosWindowsAndMonitorsUntilItEnds) {
    name_scenario(kTwoScreensWithNotepad);
    {
        auto scenario = install_test_scenario();
        ASSERT_TRUE(scenario.has_value()) << scenario.error();
        ASSERT_NE(*scenario, nullptr);
        const auto window = capture_win32::window_info_at_point(2100, 200);
        ASSERT_TRUE(window.has_value());
        EXPECT_EQ(window->title, "Untitled - Notepad");
        EXPECT_EQ(window->exe_path, R"(C:\Windows\notepad.exe)");
        EXPECT_NE(win32::MonitorFromPoint({3000, 500}, win32::MONITOR_DEFAULTTONULL), win32::HMONITOR{});
    }
    // Gone with it: the empty desktop again.
    EXPECT_FALSE(capture_win32::window_info_at_point(2100, 200).has_value());
    EXPECT_EQ(win32::MonitorFromPoint({3000, 500}, win32::MONITOR_DEFAULTTONULL), win32::HMONITOR{});
}

TEST_F(TestScenarioInstall, NothingWithoutTheTestControlOrAScenario) {
    auto none = install_test_scenario();
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, nullptr);

    name_scenario(kTwoScreensWithNotepad);
    ::unsetenv("PAVIX_TEST_CONTROL");
    auto off = install_test_scenario();
    ASSERT_TRUE(off.has_value());
    EXPECT_EQ(*off, nullptr);
    EXPECT_FALSE(capture_win32::window_info_at_point(2100, 200).has_value());
}

TEST_F(TestScenarioInstall, AFileThatDoesNotLoadIsNamedWithItsFault) {
    name_scenario(R"({"windows": [{"name": "editor", "process": "missing"}]})");
    auto broken = install_test_scenario();
    ASSERT_FALSE(broken.has_value());
    EXPECT_NE(broken.error().find((folder_ / "scenario.json").string()), std::string::npos) << broken.error();
    EXPECT_NE(broken.error().find("missing"), std::string::npos) << broken.error();

    ::setenv("PAVIX_TEST_SCENARIO", (folder_ / "absent.json").c_str(), 1);
    EXPECT_FALSE(install_test_scenario().has_value());
}

}  // namespace
}  // namespace pavix::app
