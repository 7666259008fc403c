#include "pavix/capture/monitors.h"

#include <gtest/gtest.h>

#include "pavix/platform/sim/desktop.h"

namespace pavix::capture {
namespace {

using namespace pavix::win32;

TEST(ListMonitors, PrimaryFirstThenByLeftAndTopEdge) {
    sim::Desktop desktop({.default_monitor = false});
    desktop.add_monitor({.bounds = {1920, 0, 3840, 1080}, .device = R"(\\.\DISPLAY4)", .friendly_name = "DELL U2720Q"});
    desktop.add_monitor({.bounds = {0, -1080, 1920, 0}, .device = R"(\\.\DISPLAY3)", .friendly_name = "   "});
    desktop.add_monitor({.bounds = {-1280, 0, 0, 1024}, .device = R"(\\.\DISPLAY2)"});
    desktop.add_monitor(
        {.bounds = {0, 0, 1920, 1080}, .primary = true, .device = R"(\\.\DISPLAY1)", .friendly_name = " LG HDR 4K\t"});
    const auto monitors = list_monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    EXPECT_EQ(*monitors, (std::vector<DisplayMonitor>{{{0, 0, 1920, 1080}, true, "LG HDR 4K"},
                                                      {{-1280, 0, 0, 1024}, false, std::nullopt},
                                                      {{0, -1080, 1920, 0}, false, std::nullopt},  // blank name
                                                      {{1920, 0, 3840, 1080}, false, "DELL U2720Q"}}));
}

TEST(ListMonitors, AFailedDisplayConfigurationOnlyCostsTheNames) {
    sim::Desktop desktop;
    desktop.add_monitor({.bounds = {1920, 0, 3840, 1080}, .device = R"(\\.\DISPLAY2)", .friendly_name = "DELL"});
    for (const char* failing : {"GetDisplayConfigBufferSizes", "QueryDisplayConfig", "DisplayConfigGetDeviceInfo"}) {
        SCOPED_TRACE(failing);
        desktop.fail(failing, ERROR_INVALID_PARAMETER);
        const auto monitors = list_monitors();
        ASSERT_TRUE(monitors);
        ASSERT_EQ(monitors->size(), 2u);
        EXPECT_FALSE((*monitors)[1].name);
    }
    EXPECT_EQ((*list_monitors())[1].name, "DELL");
}

TEST(ListMonitors, NoDisplayIsTheOnlyFailure) {
    sim::Desktop desktop({.default_monitor = false});
    EXPECT_EQ(list_monitors().error(), "Windows reports no display");
    desktop.add_monitor({.primary = true});
    desktop.fail("GetMonitorInfoW", ERROR_INVALID_PARAMETER);  // a monitor that cannot be read is left out
    EXPECT_EQ(list_monitors().error(), "Windows reports no display");
}

TEST(DisplayMonitorJson, KeysInOrderAndANullName) {
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    writer.begin_array();
    write_display_monitor(writer, {{-1280, 0, 0, 1024}, false, std::nullopt});
    write_display_monitor(writer, {{0, 0, 1920, 1080}, true, "LG"});
    writer.end_array();
    EXPECT_EQ(out, R"([{"bounds":{"left":-1280,"top":0,"right":0,"bottom":1024},"primary":false,"name":null},)"
                   R"({"bounds":{"left":0,"top":0,"right":1920,"bottom":1080},"primary":true,"name":"LG"}])");
}

}  // namespace
}  // namespace pavix::capture
