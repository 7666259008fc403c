// Injected input (SendInput) as the capture code receives it: through the
// low-level mouse hook and through Raw Input registered for a message-only
// window; what the touch reader asks about a device, and the HID parser.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractInput : public Case {
protected:
    // A window of ours in the foreground, as when the user works in a program.
    void SetUp() override {
        Case::SetUp();
        const HWND front = open({.rect = {0, 0, kScreenWidth, kScreenHeight}, .title = u"Contract input"});
        ASSERT_TRUE(front);
        ASSERT_TRUE(SetForegroundWindow(front));
        ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == front; }));
    }
};

// 0..65535 over the primary monitor, aimed at the middle of the pixel.
INPUT absolute_move(POINT to) {
    INPUT in;
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((static_cast<std::int64_t>(to.x) * 65536 + 32768) / kScreenWidth);
    in.mi.dy = static_cast<LONG>((static_cast<std::int64_t>(to.y) * 65536 + 32768) / kScreenHeight);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return in;
}

INPUT mouse_buttons(DWORD flags) {
    INPUT in;
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    return in;
}

INPUT key_stroke(WORD vk, WORD scan, bool up) {
    INPUT in;
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

bool near(POINT a, POINT b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

struct HookCall {
    WPARAM message;
    MSLLHOOKSTRUCT data;
};
std::vector<HookCall> g_mouse_hook_calls;

LRESULT record_mouse_hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) g_mouse_hook_calls.push_back({wParam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)});
    return CallNextHookEx(HHOOK{}, code, wParam, lParam);
}

TEST_F(ContractInput, TheMouseHookSeesInjectedInputInOrderWithItsTime) {
    g_mouse_hook_calls.clear();
    const HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, &record_mouse_hook, GetModuleHandleW(nullptr), 0);
    ASSERT_TRUE(hook);
    const POINT target{300, 200};
    const INPUT inputs[] = {absolute_move(target), mouse_buttons(MOUSEEVENTF_LEFTDOWN),
                            mouse_buttons(MOUSEEVENTF_LEFTUP)};
    const std::uint32_t before = input_clock().tick_count();
    ASSERT_EQ(SendInput(3, inputs, sizeof(INPUT)), 3u);
    EXPECT_TRUE(pump_until([] { return g_mouse_hook_calls.size() >= 3; }));
    const std::uint32_t after = input_clock().tick_count();
    EXPECT_TRUE(UnhookWindowsHookEx(hook));

    ASSERT_EQ(g_mouse_hook_calls.size(), 3u);
    const WPARAM expected[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    std::uint32_t previous = before;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& call = g_mouse_hook_calls[i];
        EXPECT_EQ(call.message, expected[i]) << i;
        EXPECT_TRUE(near(call.data.pt, target)) << i;
        EXPECT_TRUE(call.data.flags & LLMHF_INJECTED) << i;
        // Stamped when it happened, never out of order (ticks may wrap).
        EXPECT_LE(call.data.time - before, after - before) << i;
        EXPECT_LE(call.data.time - previous, after - before) << i;
        previous = call.data.time;
    }
    POINT cursor{};
    EXPECT_TRUE(GetCursorPos(&cursor));
    EXPECT_TRUE(near(cursor, target));

    // Once removed, the hook hears nothing more.
    const INPUT again[] = {absolute_move({310, 210})};
    ASSERT_EQ(SendInput(1, again, sizeof(INPUT)), 1u);
    pump();
    EXPECT_EQ(g_mouse_hook_calls.size(), 3u);
}

std::vector<RAWINPUTDEVICE> registered() {
    UINT count = 0;
    EXPECT_EQ(GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE)), 0u);
    std::vector<RAWINPUTDEVICE> devices(count);
    if (count == 0) return devices;
    const UINT got = GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE));
    EXPECT_NE(got, UINT(-1));
    devices.resize(got == UINT(-1) ? 0 : got);
    return devices;
}

bool listed(const std::vector<RAWINPUTDEVICE>& devices, USHORT page, USHORT usage, HWND target) {
    return std::any_of(devices.begin(), devices.end(), [&](const RAWINPUTDEVICE& d) {
        return d.usUsagePage == page && d.usUsage == usage && d.hwndTarget == target;
    });
}

TEST_F(ContractInput, RawInputRegistrationsAreListedAndRemoved) {
    const HWND sink = open_message_window();
    ASSERT_TRUE(sink);
    const RAWINPUTDEVICE devices[] = {{0x01, 0x02, RIDEV_INPUTSINK, sink},
                                      {0x01, 0x06, RIDEV_INPUTSINK, sink},
                                      {0x0D, 0x04, RIDEV_INPUTSINK, sink},
                                      {0x0D, 0x02, RIDEV_INPUTSINK, sink}};
    ASSERT_TRUE(RegisterRawInputDevices(devices, 4, sizeof(RAWINPUTDEVICE)));
    auto now = registered();
    EXPECT_TRUE(listed(now, 0x01, 0x02, sink));
    EXPECT_TRUE(listed(now, 0x01, 0x06, sink));
    EXPECT_TRUE(listed(now, 0x0D, 0x04, sink));
    EXPECT_TRUE(listed(now, 0x0D, 0x02, sink));

    // A list too short for them all says how many there are.
    UINT count = 1;
    RAWINPUTDEVICE one;
    EXPECT_EQ(GetRegisteredRawInputDevices(&one, &count, sizeof(RAWINPUTDEVICE)), UINT(-1));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(count, now.size());

    RAWINPUTDEVICE removals[4];
    for (int i = 0; i < 4; ++i) removals[i] = {devices[i].usUsagePage, devices[i].usUsage, RIDEV_REMOVE, HWND{}};
    ASSERT_TRUE(RegisterRawInputDevices(removals, 4, sizeof(RAWINPUTDEVICE)));
    EXPECT_TRUE(registered().empty());
}

TEST_F(ContractInput, InjectedKeysAndClicksArriveAsRawInputWithoutADevice) {
    const HWND sink = open_message_window();
    ASSERT_TRUE(sink);
    const RAWINPUTDEVICE devices[] = {{0x01, 0x02, RIDEV_INPUTSINK, sink}, {0x01, 0x06, RIDEV_INPUTSINK, sink}};
    ASSERT_TRUE(RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE)));

    const INPUT inputs[] = {key_stroke('A', 0x1E, false), key_stroke('A', 0x1E, true),
                            mouse_buttons(MOUSEEVENTF_RIGHTDOWN), mouse_buttons(MOUSEEVENTF_RIGHTUP)};
    // Wine now and then adds a mouse record that reports nothing (no move,
    // no button) among them: it is no input of ours, and it must not end the
    // wait for ours.
    const auto ours = [] {
        std::vector<RAWINPUT> got;
        for (const auto& input : raw_inputs())
            if (input.header.dwType != RIM_TYPEMOUSE || input.data.mouse.usButtonFlags != 0 ||
                input.data.mouse.lLastX != 0 || input.data.mouse.lLastY != 0)
                got.push_back(input);
        return got;
    };
    ASSERT_EQ(SendInput(4, inputs, sizeof(INPUT)), 4u);
    EXPECT_TRUE(pump_until([&] { return ours().size() >= 4; }));
    const RAWINPUTDEVICE removals[] = {{0x01, 0x02, RIDEV_REMOVE, HWND{}}, {0x01, 0x06, RIDEV_REMOVE, HWND{}}};
    EXPECT_TRUE(RegisterRawInputDevices(removals, 2, sizeof(RAWINPUTDEVICE)));

    const std::vector<RAWINPUT> got = ours();
    ASSERT_EQ(got.size(), 4u);
    const auto& down = got[0];
    const auto& up = got[1];
    EXPECT_EQ(down.header.dwType, RIM_TYPEKEYBOARD);
    EXPECT_EQ(down.data.keyboard.VKey, 'A');
    EXPECT_EQ(down.data.keyboard.Flags & RI_KEY_BREAK, 0);
    EXPECT_EQ(up.data.keyboard.VKey, 'A');
    EXPECT_EQ(up.data.keyboard.Flags & RI_KEY_BREAK, RI_KEY_BREAK);
    EXPECT_EQ(got[2].header.dwType, RIM_TYPEMOUSE);
    EXPECT_EQ(got[2].data.mouse.usButtonFlags, RI_MOUSE_RIGHT_BUTTON_DOWN);
    EXPECT_EQ(got[3].data.mouse.usButtonFlags, RI_MOUSE_RIGHT_BUTTON_UP);
}

TEST_F(ContractInput, InjectedRawInputHasNoDevice) {
    // The capture code tells injected input (a remote-control tool, a
    // program typing) from the user's own by its missing device.
    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine gives injected input its own keyboard and mouse device handles");
    const HWND sink = open_message_window();
    ASSERT_TRUE(sink);
    const RAWINPUTDEVICE devices[] = {{0x01, 0x02, RIDEV_INPUTSINK, sink}, {0x01, 0x06, RIDEV_INPUTSINK, sink}};
    ASSERT_TRUE(RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE)));
    const INPUT inputs[] = {key_stroke(VK_SPACE, 0x39, false), key_stroke(VK_SPACE, 0x39, true),
                            absolute_move({400, 300})};
    ASSERT_EQ(SendInput(3, inputs, sizeof(INPUT)), 3u);
    EXPECT_TRUE(pump_until([] { return raw_inputs().size() >= 3; }));
    const RAWINPUTDEVICE removals[] = {{0x01, 0x02, RIDEV_REMOVE, HWND{}}, {0x01, 0x06, RIDEV_REMOVE, HWND{}}};
    EXPECT_TRUE(RegisterRawInputDevices(removals, 2, sizeof(RAWINPUTDEVICE)));
    ASSERT_EQ(raw_inputs().size(), 3u);
    for (const auto& input : raw_inputs()) EXPECT_FALSE(input.header.hDevice);
}

TEST_F(ContractInput, LastInputInfoFollowsInjectedMovesAndKeys) {
    LASTINPUTINFO info;
    info.cbSize = 12;  // only the size of the record is accepted
    EXPECT_FALSE(GetLastInputInfo(&info));

    for (const INPUT& in : {absolute_move({320, 240}), key_stroke(VK_SHIFT, 0, false), key_stroke(VK_SHIFT, 0, true)}) {
        const std::uint32_t before = input_clock().tick_count();
        ASSERT_EQ(SendInput(1, &in, sizeof(INPUT)), 1u);
        pump();
        const std::uint32_t after = input_clock().tick_count();
        info = LASTINPUTINFO{};
        ASSERT_TRUE(GetLastInputInfo(&info));
        EXPECT_LE(info.dwTime - before, after - before);
    }
}

TEST_F(ContractInput, ProcessPrngFillsTheBuffer) {
    std::array<BYTE, 32> a{};
    std::array<BYTE, 32> b{};
    ASSERT_TRUE(ProcessPrng(a.data(), a.size()));
    ASSERT_TRUE(ProcessPrng(b.data(), b.size()));
    EXPECT_NE(a, b);  // equal by chance once in 2^256
    EXPECT_TRUE(ProcessPrng(nullptr, 0));
}

TEST_F(ContractInput, NoDeviceBehindAnUnknownHandle) {
    // The touch reader's first questions about a device, asked of a handle
    // that names none.
    const HANDLE unknown{0x7FFF0};
    UINT size = 0;
    EXPECT_EQ(GetRawInputDeviceInfoW(unknown, RIDI_PREPARSEDDATA, nullptr, &size), UINT(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine 8 lacks GetPointerDevice and GetPointerDeviceRects: a call ends the program");
    POINTER_DEVICE_INFO info;
    EXPECT_FALSE(GetPointerDevice(unknown, &info));
    RECT device{}, display{};
    EXPECT_FALSE(GetPointerDeviceRects(unknown, &device, &display));
}

TEST_F(ContractInput, TheHidParserRefusesDataItDidNotPrepare) {
    alignas(8) const BYTE garbage[512] = {};
    const auto* data = reinterpret_cast<PHIDP_PREPARSED_DATA>(garbage);
    HIDP_CAPS caps;
    EXPECT_EQ(HidP_GetCaps(data, &caps), HIDP_STATUS_INVALID_PREPARSED_DATA);
    HIDP_VALUE_CAPS values[2];
    USHORT value_count = 2;
    EXPECT_EQ(HidP_GetValueCaps(HidP_Input, values, &value_count, data), HIDP_STATUS_INVALID_PREPARSED_DATA);
    HIDP_BUTTON_CAPS buttons[2];
    USHORT button_count = 2;
    EXPECT_EQ(HidP_GetButtonCaps(HidP_Input, buttons, &button_count, data), HIDP_STATUS_INVALID_PREPARSED_DATA);
    const CHAR report[16] = {};
    ULONG value = 0;
    EXPECT_EQ(HidP_GetUsageValue(HidP_Input, 0x01, 0, 0x30, &value, data, report, sizeof report),
              HIDP_STATUS_INVALID_PREPARSED_DATA);
    USAGE usages[4];
    ULONG usage_count = 4;
    EXPECT_EQ(HidP_GetUsages(HidP_Input, 0x0D, 0, usages, &usage_count, data, report, sizeof report),
              HIDP_STATUS_INVALID_PREPARSED_DATA);
}

}  // namespace
}  // namespace pavix::win32::contract
