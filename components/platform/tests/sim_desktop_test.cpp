// The simulated desktop's windows, processes, devices, keyboard, registry,
// version resources and screen, as the facade answers them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pavix/platform/sim/desktop.h"

namespace pavix::win32 {
namespace {

using namespace std::chrono_literals;

std::u16string class_of(HWND hwnd) {
    char16_t buffer[256];
    const int n = GetClassNameW(hwnd, buffer, 256);
    return std::u16string(buffer, n > 0 ? n : 0);
}

TEST(SimWindows, WindowFromPointFollowsZOrderAndSkipsWhatCannotBeHit) {
    sim::Desktop desktop;
    const HWND bottom = desktop.open_window({.class_name = "Bottom", .bounds = {0, 0, 500, 500}});
    const HWND child = desktop.open_window(
        {.class_name = "Button", .bounds = {10, 10, 110, 40}, .style = WS_CHILD | WS_VISIBLE, .parent = bottom});
    desktop.open_window({.class_name = "ClickThrough",
                         .bounds = {0, 0, 500, 500},
                         .ex_style = WS_EX_LAYERED | WS_EX_TRANSPARENT});
    desktop.open_window({.class_name = "Hidden", .bounds = {0, 0, 500, 500}, .style = WS_POPUP});
    desktop.open_window({.class_name = "Cloaked", .bounds = {0, 0, 500, 500}, .cloaked = true});

    EXPECT_EQ(WindowFromPoint({20, 20}), child);
    EXPECT_EQ(WindowFromPoint({200, 200}), bottom);
    EXPECT_FALSE(WindowFromPoint({900, 900}));
    EXPECT_EQ(GetAncestor(child, GA_ROOT), bottom);
    EXPECT_EQ(GetAncestor(child, GA_PARENT), bottom);
    EXPECT_EQ(GetAncestor(bottom, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(class_of(child), u"Button");

    POINT client{20, 20};
    ASSERT_TRUE(ScreenToClient(bottom, &client));
    EXPECT_EQ(ChildWindowFromPointEx(bottom, client, CWP_SKIPINVISIBLE), child);
    EXPECT_EQ(ChildWindowFromPointEx(bottom, {300, 300}, CWP_SKIPINVISIBLE), bottom);
}

TEST(SimWindows, RelationsAndTextsAnswerLikeWindows) {
    sim::Desktop desktop;
    const HWND owner = desktop.open_window({.title = "Dialog", .bounds = {0, 0, 300, 300}});
    const HWND popup = desktop.open_window(
        {.class_name = "ComboLBox", .bounds = {0, 0, 50, 50}, .style = WS_POPUP | WS_VISIBLE, .owner = owner});
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), owner);  // opened later, so above
    EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), owner);

    char16_t small[4];
    EXPECT_EQ(GetWindowTextW(owner, small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"Dia");
    EXPECT_EQ(GetWindowTextW(HWND{0x12345}, small, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    DWORD cloaked = 7;
    EXPECT_EQ(DwmGetWindowAttribute(popup, DWMWA_CLOAKED, &cloaked, sizeof cloaked), S_OK);
    EXPECT_EQ(cloaked, 0u);
    RECT frame;
    EXPECT_EQ(DwmGetWindowAttribute(HWND{0x12345}, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame), E_HANDLE);

    const DWORD thread = GetWindowThreadProcessId(popup, nullptr);
    desktop.set_gui_thread(thread, {.active = owner, .menu_owner = owner});
    GUITHREADINFO info;
    ASSERT_TRUE(GetGUIThreadInfo(thread, &info));
    EXPECT_EQ(info.hwndActive, owner);
    info.cbSize = 3;
    EXPECT_FALSE(GetGUIThreadInfo(thread, &info));
}

TEST(SimProcesses, TokensAndImagesAndEveryHandleAccounted) {
    sim::Desktop desktop;
    const DWORD admin = desktop.add_process({.exe_path = R"(C:\Tools\admin.exe)", .elevated = true});
    const DWORD locked = desktop.add_process({.can_open = false});

    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, admin);
    ASSERT_TRUE(process);
    char16_t path[8];
    DWORD size = 8;
    EXPECT_FALSE(QueryFullProcessImageNameW(process, 0, path, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::u16string long_path(64, u'\0');
    size = 64;
    ASSERT_TRUE(QueryFullProcessImageNameW(process, 0, long_path.data(), &size));
    EXPECT_EQ(long_path.substr(0, size), u"C:\\Tools\\admin.exe");

    HANDLE token;
    ASSERT_TRUE(OpenProcessToken(process, TOKEN_QUERY, &token));
    TOKEN_ELEVATION elevation;
    DWORD length = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length));
    EXPECT_EQ(elevation.TokenIsElevated, 1u);

    std::vector<BYTE> user_block(256);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user_block.data(), 256, &length));
    HANDLE own_token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own_token));
    std::vector<BYTE> own_block(256);
    ASSERT_TRUE(GetTokenInformation(own_token, TokenUser, own_block.data(), 256, &length));
    TOKEN_USER a, b;
    std::memcpy(&a, user_block.data(), sizeof a);
    std::memcpy(&b, own_block.data(), sizeof b);
    EXPECT_TRUE(EqualSid(a.User.Sid, b.User.Sid));

    EXPECT_FALSE(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, locked));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(desktop.open_handles(), 3u);
    CloseHandle(own_token);
    CloseHandle(token);
    CloseHandle(process);
    EXPECT_EQ(desktop.open_handles(), 0u);
}

TEST(SimKeyboard, UsLayoutWithAltGrAndADeadKey) {
    sim::Desktop desktop;
    const HKL layout = GetKeyboardLayout(0);
    auto type = [&](UINT vk, std::initializer_list<BYTE> held, UINT flags = 4) {
        BYTE state[256] = {};
        for (BYTE key : held) state[key] = key == VK_CAPITAL ? 0x01 : 0x80;
        char16_t out[8] = {};
        const int n = ToUnicodeEx(vk, 0, state, out, 8, flags, layout);
        return std::make_pair(n, std::u16string(out, n > 0 ? n : 0));
    };
    EXPECT_EQ(type('A', {VK_SHIFT}), std::make_pair(1, std::u16string(u"A")));
    EXPECT_EQ(type('A', {VK_SHIFT, VK_CAPITAL}), std::make_pair(1, std::u16string(u"a")));
    EXPECT_EQ(type('2', {VK_SHIFT}).second, u"@");
    EXPECT_EQ(type(VK_RETURN, {}).second, u"\r");
    EXPECT_EQ(type('C', {VK_CONTROL}).second, u"\x03");
    EXPECT_EQ(type('E', {VK_CONTROL, VK_MENU}).second, u"\u00E9");  // AltGr
    EXPECT_EQ(type('5', {VK_CONTROL, VK_MENU}).second, u"\u20AC");
    EXPECT_EQ(type(VK_F1, {}).first, 0);

    // The dead key answers -1; with flag 4 the pending accent is left alone.
    EXPECT_EQ(type(VK_OEM_7, {}).first, -1);
    EXPECT_EQ(type('E', {}).second, u"e");
    EXPECT_EQ(type(VK_OEM_7, {}, 0).first, -1);
    EXPECT_EQ(type('E', {}, 0).second, u"\u00E9");
    EXPECT_EQ(type(VK_OEM_7, {}, 0).first, -1);
    EXPECT_EQ(type('X', {}, 0).second, u"'x");
    EXPECT_EQ(type(VK_OEM_7, {VK_SHIFT}).second, u"\"");
}

TEST(SimRegistry, ValuesRoundTripAndShortBuffersAreRefused) {
    sim::Desktop desktop;
    desktop.set_registry_value(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Policies\Zuvrak\Pavix)", "AutoStart",
                               sim::RegistryValue::dword(1));
    desktop.set_registry_value(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Policies\Zuvrak\Pavix)", "Libraries",
                               sim::RegistryValue::multi_sz({"A", "B"}));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\POLICIES\\Zuvrak\\Pavix", 0, KEY_READ, &key), 0);
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueExW(key, u"autostart", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 1u);
    size = 2;
    BYTE tiny[2];
    EXPECT_EQ(RegQueryValueExW(key, u"Libraries", nullptr, &type, tiny, &size), static_cast<LSTATUS>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 10u);  // "A\0B\0\0" in UTF-16
    char16_t name[32];
    DWORD name_size = 32;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &name_size, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::u16string(name), u"Libraries");
    name_size = 32;
    EXPECT_EQ(RegEnumValueW(key, 2, name, &name_size, nullptr, nullptr, nullptr, nullptr),
              static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, nullptr),
              static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegCloseKey(key), 0);

    HKEY run;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &run, nullptr),
              0);
    const std::u16string command = u"pavix.exe --minimized";
    ASSERT_EQ(RegSetValueExW(run, u"Pavix", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                             static_cast<DWORD>((command.size() + 1) * 2)),
              0);
    RegCloseKey(run);
    EXPECT_TRUE(desktop.registry_value(HKEY_CURRENT_USER, R"(Software\Microsoft\Windows\CurrentVersion\Run)", "pavix"));
    EXPECT_EQ(desktop.open_handles(), 0u);
}

TEST(SimDigitizer, HidParsingReadsWhatTheReportCarries) {
    sim::Desktop desktop;
    const HANDLE pen = desktop.add_digitizer(
        {.usage = 0x02,
         .collections = {{.x = {.bit_size = 12, .logical_min = -100, .logical_max = 1000}, .contact_id = false}}});
    UINT size = 0;
    ASSERT_EQ(GetRawInputDeviceInfoW(pen, RIDI_PREPARSEDDATA, nullptr, &size), 0u);
    std::vector<BYTE> preparsed(size);
    ASSERT_EQ(GetRawInputDeviceInfoW(pen, RIDI_PREPARSEDDATA, preparsed.data(), &size), size);
    const auto* data = reinterpret_cast<PHIDP_PREPARSED_DATA>(preparsed.data());
    HIDP_CAPS caps;
    ASSERT_EQ(HidP_GetCaps(data, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.NumberInputValueCaps, 2);
    EXPECT_EQ(caps.NumberInputButtonCaps, 1);
    std::vector<HIDP_VALUE_CAPS> values(caps.NumberInputValueCaps);
    USHORT n = caps.NumberInputValueCaps;
    ASSERT_EQ(HidP_GetValueCaps(HidP_Input, values.data(), &n, data), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(values[0].LogicalMin, -100);
    EXPECT_EQ(values[0].BitSize, 12);

    // A report for x = -5 (12 bits), y = 300, tip down, as the sim encodes it.
    std::vector<CHAR> report(caps.InputReportByteLength, 0);
    report[0] = 1;
    report[1] = 1;
    report[2] = static_cast<CHAR>(0xFB);
    report[3] = static_cast<CHAR>(0x0F);
    report[4] = static_cast<CHAR>(300 & 0xFF);
    report[5] = static_cast<CHAR>(300 >> 8);
    ULONG value = 0;
    ASSERT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 1, 0x30, &value, data, report.data(),
                                 static_cast<ULONG>(report.size())),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(value, 0xFFBu);  // the raw bits, not sign-extended
    ASSERT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 1, 0x31, &value, data, report.data(),
                                 static_cast<ULONG>(report.size())),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(value, 300u);
    EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0x0D, 1, 0x51, &value, data, report.data(),
                                 static_cast<ULONG>(report.size())),
              HIDP_STATUS_USAGE_NOT_FOUND);
    EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 1, 0x30, &value, data, report.data(), 3),
              HIDP_STATUS_INVALID_REPORT_LENGTH);
    USAGE usages[16];
    ULONG count = 16;
    ASSERT_EQ(HidP_GetUsages(HidP_Input, 0x0D, 1, usages, &count, data, report.data(),
                             static_cast<ULONG>(report.size())),
              HIDP_STATUS_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(usages[0], 0x42);

    POINTER_DEVICE_INFO info;
    ASSERT_TRUE(GetPointerDevice(pen, &info));
    EXPECT_EQ(info.pointerDeviceType, POINTER_DEVICE_TYPE_INTEGRATED_PEN);
    EXPECT_EQ(info.displayOrientation, DISPLAYCONFIG_ROTATION_IDENTITY);
}

TEST(SimVersionAndScreen, VersionBlocksAndPixelsComeFromTheDesktop) {
    sim::Desktop desktop;
    desktop.add_version_info(R"(C:\Windows\notepad.exe)",
                             {.translations = {{0x0409, 0x04B0}}, .strings = {{"040904b0", {{"FileDescription", u"Notepad"}}}}});
    const DWORD size = GetFileVersionInfoSizeW(u"C:\\WINDOWS\\notepad.exe", nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(u"C:\\Windows\\notepad.exe", 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0409);
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\FileDescription", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value), length - 1), u"Notepad");
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductName", &value, &length));
    EXPECT_EQ(GetFileVersionInfoSizeW(u"C:\\missing.exe", nullptr), 0u);

    desktop.open_window({.bounds = {0, 0, 4, 4}, .colour = 0xFF0000FF});  // red
    desktop.open_window({.bounds = {2, 0, 4, 4}, .colour = 0xFF00FF00});  // green, above
    std::vector<BYTE> pixels;
    ASSERT_TRUE(grab_screen_area({1, 1, 5, 2}, pixels));
    ASSERT_EQ(pixels.size(), 16u);
    const std::vector<BYTE> expected = {0, 0, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255};
    EXPECT_EQ(pixels, expected);
    EXPECT_FALSE(grab_screen_area({5, 5, 5, 9}, pixels));

    MONITORINFOEXW info;
    const HMONITOR primary = MonitorFromPoint({10, 10}, MONITOR_DEFAULTTONULL);
    ASSERT_TRUE(GetMonitorInfoW(primary, &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY1");
    EXPECT_FALSE(MonitorFromPoint({5000, 10}, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(MonitorFromPoint({5000, 10}, MONITOR_DEFAULTTONEAREST), primary);

    // A window belongs to the monitor it overlaps most, else by the flags.
    desktop.add_monitor({.bounds = {1920, 0, 3840, 1080}, .device = R"(\\.\DISPLAY2)"});
    const HMONITOR second = MonitorFromPoint({2000, 10}, MONITOR_DEFAULTTONULL);
    const HWND straddling = desktop.open_window({.bounds = {1800, 0, 2100, 100}});
    EXPECT_EQ(MonitorFromWindow(straddling, MONITOR_DEFAULTTONULL), second);
    const HWND beyond = desktop.open_window({.bounds = {4000, 0, 4100, 100}});
    EXPECT_FALSE(MonitorFromWindow(beyond, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(MonitorFromWindow(beyond, MONITOR_DEFAULTTONEAREST), second);
    EXPECT_EQ(MonitorFromWindow(beyond, MONITOR_DEFAULTTOPRIMARY), primary);

    // Display affinity: kept per window; other values and failures refused.
    DWORD affinity = 7;
    ASSERT_TRUE(GetWindowDisplayAffinity(straddling, &affinity));
    EXPECT_EQ(affinity, WDA_NONE);
    ASSERT_TRUE(SetWindowDisplayAffinity(straddling, WDA_EXCLUDEFROMCAPTURE));
    ASSERT_TRUE(GetWindowDisplayAffinity(straddling, &affinity));
    EXPECT_EQ(affinity, WDA_EXCLUDEFROMCAPTURE);
    EXPECT_FALSE(SetWindowDisplayAffinity(straddling, 5));
    desktop.fail("SetWindowDisplayAffinity", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetWindowDisplayAffinity(straddling, WDA_NONE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(SimDesktops, TheInputDesktopAndItsName) {
    sim::Desktop desktop;
    auto name = [] {
        const HDESK desk = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
        if (!desk) return std::u16string(u"<none>");
        char16_t buffer[64] = {};
        DWORD needed = 0;
        GetUserObjectInformationW(desk, UOI_NAME, buffer, sizeof buffer, &needed);
        CloseDesktop(desk);
        return std::u16string(buffer);
    };
    EXPECT_EQ(name(), u"Default");
    desktop.set_input_desktop("Winlogon", false);
    EXPECT_EQ(name(), u"<none>");
    EXPECT_EQ(desktop.open_handles(), 0u);
}

TEST(SimInputTimes, LastInputMovesWithEveryInputAndDoubleClickLimitsAreFixed) {
    sim::Desktop desktop;
    LASTINPUTINFO info;
    ASSERT_TRUE(GetLastInputInfo(&info));
    EXPECT_EQ(info.dwTime, desktop.tick());
    // Nobody listens: no hook and no registration. The system still saw it.
    desktop.advance(40ms);
    desktop.key(0x41, false);
    ASSERT_TRUE(GetLastInputInfo(&info));
    EXPECT_EQ(info.dwTime, desktop.tick());
    desktop.advance(10ms);
    desktop.move_mouse({5, 5});
    ASSERT_TRUE(GetLastInputInfo(&info));
    EXPECT_EQ(info.dwTime, desktop.tick());
    desktop.advance(10ms);
    ASSERT_TRUE(GetLastInputInfo(&info));
    EXPECT_EQ(info.dwTime, desktop.tick() - 10);

    desktop.fail("GetLastInputInfo", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(GetLastInputInfo(&info));
    EXPECT_TRUE(GetLastInputInfo(&info));

    EXPECT_EQ(GetDoubleClickTime(), 500u);
    EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4);
    EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 4);
}

}  // namespace
}  // namespace pavix::win32
