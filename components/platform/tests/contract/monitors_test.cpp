// Monitors: how many, where, their work areas, the primary one, their DPI,
// the display configuration that names them, and the monitor a window is on.

#include <string>
#include <vector>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractMonitors : public Case {};

BOOL collect_monitor(HMONITOR monitor, HDC, RECT* rect, LPARAM lParam) {
    reinterpret_cast<std::vector<std::pair<HMONITOR, RECT>>*>(lParam)->emplace_back(monitor, *rect);
    return TRUE;
}

TEST_F(ContractMonitors, OnePrimaryMonitorCoversTheScreen) {
    std::vector<std::pair<HMONITOR, RECT>> monitors;
    ASSERT_TRUE(EnumDisplayMonitors(HDC{}, nullptr, &collect_monitor, reinterpret_cast<LPARAM>(&monitors)));
    ASSERT_EQ(monitors.size(), 1u);
    const RECT screen{0, 0, kScreenWidth, kScreenHeight};
    EXPECT_EQ(monitors[0].second, screen);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kScreenWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), kScreenHeight);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), kScreenWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), kScreenHeight);

    MONITORINFOEXW info;
    ASSERT_TRUE(GetMonitorInfoW(monitors[0].first, &info));
    EXPECT_EQ(info.rcMonitor, screen);
    EXPECT_TRUE(info.dwFlags & MONITORINFOF_PRIMARY);
    // The work area is the screen less whatever the shell reserves.
    EXPECT_GE(info.rcWork.left, 0);
    EXPECT_GE(info.rcWork.top, 0);
    EXPECT_LE(info.rcWork.right, kScreenWidth);
    EXPECT_LE(info.rcWork.bottom, kScreenHeight);
    EXPECT_LT(info.rcWork.left, info.rcWork.right);
    EXPECT_EQ(std::u16string(info.szDevice).substr(0, 4), u"\\\\.\\");

    EXPECT_EQ(MonitorFromPoint({kScreenWidth - 1, kScreenHeight - 1}, MONITOR_DEFAULTTONULL), monitors[0].first);
    EXPECT_FALSE(MonitorFromPoint({kScreenWidth, 10}, MONITOR_DEFAULTTONULL));
    EXPECT_FALSE(MonitorFromPoint({10, kScreenHeight}, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(MonitorFromPoint({5000, -5000}, MONITOR_DEFAULTTONEAREST), monitors[0].first);
    EXPECT_EQ(MonitorFromPoint({5000, -5000}, MONITOR_DEFAULTTOPRIMARY), monitors[0].first);

    UINT dpi_x = 0, dpi_y = 0;
    ASSERT_EQ(GetDpiForMonitor(monitors[0].first, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y), S_OK);
    EXPECT_EQ(dpi_x, 96u);
    EXPECT_EQ(dpi_y, 96u);
}

TEST_F(ContractMonitors, TheDisplayConfigurationNamesTheMonitorsSource) {
    UINT32 path_count = 0, mode_count = 0;
    ASSERT_EQ(GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count), 0);
    ASSERT_GE(path_count, 1u);
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
    ASSERT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(), nullptr),
              0);
    ASSERT_EQ(path_count, 1u);

    DISPLAYCONFIG_SOURCE_DEVICE_NAME source;
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof source;
    source.header.adapterId = paths[0].sourceInfo.adapterId;
    source.header.id = paths[0].sourceInfo.id;
    ASSERT_EQ(DisplayConfigGetDeviceInfo(&source.header), 0);

    MONITORINFOEXW info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_EQ(std::u16string(source.viewGdiDeviceName), std::u16string(info.szDevice));
}

TEST_F(ContractMonitors, AWindowIsOnTheMonitorItCovers) {
    const HWND on_screen = open({.rect = {100, 100, 300, 200}});
    const HWND off_screen = open({.rect = {3000, 3000, 3100, 3100}});
    ASSERT_TRUE(off_screen);
    const HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    EXPECT_EQ(MonitorFromWindow(on_screen, MONITOR_DEFAULTTONULL), primary);
    EXPECT_FALSE(MonitorFromWindow(off_screen, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(MonitorFromWindow(off_screen, MONITOR_DEFAULTTONEAREST), primary);
}

}  // namespace
}  // namespace pavix::win32::contract
