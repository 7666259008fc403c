// The simulated desktop's message queues, Raw Input and hooks, seen from a
// thread that runs a message loop the way the input thread does.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "pavix/platform/channel.h"
#include "pavix/platform/sim/desktop.h"

namespace pavix::win32 {
namespace {

using namespace std::chrono_literals;

struct Seen {
    UINT message = 0;
    WPARAM wparam = 0;
    DWORD time = 0;
    std::vector<BYTE> raw;
};

std::mutex g_mutex;
std::vector<Seen> g_seen;

void record(Seen seen) {
    std::scoped_lock lock(g_mutex);
    g_seen.push_back(std::move(seen));
}

std::vector<Seen> take_seen() {
    std::scoped_lock lock(g_mutex);
    return std::exchange(g_seen, {});
}

LRESULT window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUT) {
        UINT size = 0;
        GetRawInputData(HRAWINPUT{static_cast<std::uint64_t>(lParam)}, RID_INPUT, nullptr, &size,
                        sizeof(RAWINPUTHEADER));
        std::vector<BYTE> raw(size);
        GetRawInputData(HRAWINPUT{static_cast<std::uint64_t>(lParam)}, RID_INPUT, raw.data(), &size,
                        sizeof(RAWINPUTHEADER));
        record({message, wParam, static_cast<DWORD>(GetMessageTime()), std::move(raw)});
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT hook_proc(int code, WPARAM wParam, LPARAM lParam) {
    const auto* data = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    record({static_cast<UINT>(wParam), static_cast<WPARAM>(data->flags), data->time, {}});
    return CallNextHookEx(HHOOK{}, code, wParam, lParam);
}

// A thread with a message-only window that takes mouse Raw Input and holds a
// low-level mouse hook, until WM_QUIT.
class Pump {
public:
    Pump() {
        auto [tx, rx] = platform::make_channel<DWORD>();
        thread_ = std::thread([tx = std::move(tx)] {
            WNDCLASSEXW wc;
            wc.lpfnWndProc = &window_proc;
            wc.lpszClassName = u"SimTestPump";
            RegisterClassExW(&wc);
            const HWND hwnd = CreateWindowExW(0, u"SimTestPump", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU{},
                                              GetModuleHandleW(nullptr), nullptr);
            const RAWINPUTDEVICE mouse{0x01, 0x02, RIDEV_INPUTSINK, hwnd};
            RegisterRawInputDevices(&mouse, 1, sizeof mouse);
            const HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, &hook_proc, GetModuleHandleW(nullptr), 0);
            tx.send(GetCurrentThreadId());
            MSG msg;
            while (GetMessageW(&msg, HWND{}, 0, 0) > 0) DispatchMessageW(&msg);
            UnhookWindowsHookEx(hook);
            DestroyWindow(hwnd);
        });
        tid_ = rx.receive().value_or(0);
    }
    ~Pump() {
        PostThreadMessageW(tid_, WM_QUIT, 0, 0);
        thread_.join();
    }
    DWORD tid() const { return tid_; }

private:
    std::thread thread_;
    DWORD tid_ = 0;
};

TEST(SimMessages, PostingNeedsAQueueAndQuitEndsTheLoop) {
    sim::Desktop desktop;
    EXPECT_EQ(PostThreadMessageW(0x7777, WM_APP, 0, 0), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    auto [tx, rx] = platform::make_channel<DWORD>();
    std::vector<UINT> taken;
    std::thread loop([&, tx = std::move(tx)] {
        MSG msg;
        PeekMessageW(&msg, HWND{}, 0, 0, PM_NOREMOVE);  // makes the queue
        tx.send(GetCurrentThreadId());
        while (GetMessageW(&msg, HWND{}, 0, 0) > 0) taken.push_back(msg.message);
    });
    const DWORD tid = rx.receive().value();
    EXPECT_TRUE(PostThreadMessageW(tid, WM_APP + 1, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(tid, WM_APP + 2, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(tid, WM_QUIT, 0, 0));
    loop.join();
    EXPECT_EQ(taken, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
    EXPECT_EQ(PostThreadMessageW(tid, WM_APP, 0, 0), FALSE);  // the queue went with the thread
}

TEST(SimMessages, HooksAndRawInputSeePhysicalAndLogicalButtons) {
    sim::Desktop desktop({.start_tick = 0xFFFFFFF0u});
    take_seen();
    {
        Pump pump;
        desktop.advance(20ms);  // past the wrap
        desktop.press(sim::Button::left, {100, 200});
        desktop.set_system_metric(SM_SWAPBUTTON, 1);
        desktop.press(sim::Button::right, {100, 200}, {.injected = true});
        ASSERT_TRUE(desktop.settle());
    }
    const auto seen = take_seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].message, WM_LBUTTONDOWN);  // the hook runs before Raw Input arrives
    EXPECT_EQ(seen[0].time, 4u);
    EXPECT_EQ(seen[1].message, WM_INPUT);
    EXPECT_EQ(seen[1].time, 4u);
    RAWINPUT raw;
    ASSERT_EQ(seen[1].raw.size(), sizeof raw);
    std::memcpy(&raw, seen[1].raw.data(), sizeof raw);
    EXPECT_EQ(raw.header.dwType, RIM_TYPEMOUSE);
    EXPECT_EQ(raw.header.hDevice, desktop.mouse_device());
    EXPECT_EQ(raw.header.wParam, RIM_INPUTSINK);
    EXPECT_EQ(raw.data.mouse.usButtonFlags, RI_MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(raw.data.mouse.lLastX, 100);

    // Swapped: the physical right button is the logical left one for hooks,
    // while Raw Input still reports the physical button.
    EXPECT_EQ(seen[2].message, WM_LBUTTONDOWN);
    EXPECT_EQ(seen[2].wparam, LLMHF_INJECTED);
    std::memcpy(&raw, seen[3].raw.data(), sizeof raw);
    EXPECT_EQ(raw.data.mouse.usButtonFlags, RI_MOUSE_RIGHT_BUTTON_DOWN);
    EXPECT_FALSE(raw.header.hDevice);  // injected input has no device
}

TEST(SimMessages, TheThreadsHooksAndWindowsGoWithIt) {
    sim::Desktop desktop;
    { Pump pump; }
    EXPECT_EQ(desktop.low_level_mouse_hooks(), 0u);
    ASSERT_EQ(desktop.raw_input_registrations().size(), 1u);  // registrations outlive their window
}

TEST(SimMessages, ScriptedFailuresAndCallCounters) {
    sim::Desktop desktop;
    desktop.fail("RegisterRawInputDevices", ERROR_ACCESS_DENIED, 1, 1);
    const RAWINPUTDEVICE remove{0x01, 0x06, RIDEV_REMOVE, HWND{}};
    EXPECT_TRUE(RegisterRawInputDevices(&remove, 1, sizeof remove));   // skipped
    EXPECT_FALSE(RegisterRawInputDevices(&remove, 1, sizeof remove));  // fails
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(RegisterRawInputDevices(&remove, 1, sizeof remove));  // and only once
    EXPECT_EQ(desktop.calls("RegisterRawInputDevices"), 3u);
    EXPECT_EQ(desktop.calls("GetMessageW"), 0u);

    // An entry that cannot be registered leaves all of them unregistered.
    const RAWINPUTDEVICE mixed[] = {{0x0D, 0x04, RIDEV_INPUTSINK, HWND{0x999}}, {0x0D, 0x02, RIDEV_REMOVE, HWND{}}};
    EXPECT_FALSE(RegisterRawInputDevices(mixed, 2, sizeof mixed[0]));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SimMessages, ABusyWindowCostsTheTimeOutAndAHungOneNothing) {
    sim::Desktop desktop;
    const HWND busy = desktop.open_window({.bounds = {0, 0, 100, 100}, .answers_after_ms = 500});
    const HWND hung = desktop.open_window({.bounds = {0, 0, 100, 100}, .hung = true});
    const HWND quick = desktop.open_window(
        {.bounds = {0, 0, 100, 100}, .hit_regions = {{{80, 0, 100, 20}, HTCLOSE}}, .answers_after_ms = 3});
    DWORD_PTR answer = 0;
    const auto start = desktop.clock().elapsed();
    EXPECT_EQ(SendMessageTimeoutW(busy, WM_NCHITTEST, 0, MAKELPARAM(90, 5), SMTO_ABORTIFHUNG, 30, &answer), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(desktop.clock().elapsed() - start, 30ms);
    EXPECT_EQ(SendMessageTimeoutW(hung, WM_NCHITTEST, 0, MAKELPARAM(90, 5), SMTO_ABORTIFHUNG, 30, &answer), 0);
    EXPECT_EQ(desktop.clock().elapsed() - start, 30ms);
    EXPECT_NE(SendMessageTimeoutW(quick, WM_NCHITTEST, 0, MAKELPARAM(90, 5), SMTO_ABORTIFHUNG, 30, &answer), 0);
    EXPECT_EQ(static_cast<LRESULT>(answer), HTCLOSE);
    EXPECT_EQ(desktop.clock().elapsed() - start, 33ms);
    EXPECT_NE(SendMessageTimeoutW(quick, WM_NCHITTEST, 0, MAKELPARAM(10, 50), 0, 30, &answer), 0);
    EXPECT_EQ(static_cast<LRESULT>(answer), HTCLIENT);
}

}  // namespace
}  // namespace pavix::win32
