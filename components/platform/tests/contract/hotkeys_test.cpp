// System-wide hotkeys: one holder per combination, and the one WM_HOTKEY a
// key stroke of the combination posts, also while it is held down.

#include <chrono>
#include <thread>
#include <vector>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractHotkeys : public Case {};

// Ctrl+Alt+Shift+F9: a combination no session of ours holds already.
constexpr UINT kHotkeyModifiers = MOD_CONTROL | MOD_ALT | MOD_SHIFT;
constexpr UINT kHotkeyKey = VK_F1 + 8;

INPUT hotkey_key(WORD vk, WORD scan, bool up) {
    INPUT in;
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

bool send_keys(std::initializer_list<INPUT> keys) {
    const std::vector<INPUT> inputs(keys);
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// Takes this thread's messages, keeping the hotkey presses.
void take_hotkeys(std::vector<MSG>& presses) {
    MSG msg;
    while (PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_HOTKEY) {
            presses.push_back(msg);
            continue;
        }
        (void)TranslateMessage(&msg);
        (void)DispatchMessageW(&msg);
    }
}

// Takes messages until `count` presses have come, for at most two seconds
// (Windows delivers input on its own time; the sim at once).
bool wait_for_presses(std::vector<MSG>& presses, std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        take_hotkeys(presses);
        if (presses.size() >= count) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(ContractHotkeys, ACombinationHasOneHolderUntilItIsReleased) {
    ASSERT_TRUE(RegisterHotKey(HWND{}, 0x0301, kHotkeyModifiers | MOD_NOREPEAT, kHotkeyKey));
    // Whatever the id and the repeat flag, the combination is taken.
    EXPECT_FALSE(RegisterHotKey(HWND{}, 0x0302, kHotkeyModifiers, kHotkeyKey));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
    // Other modifiers make another combination.
    ASSERT_TRUE(RegisterHotKey(HWND{}, 0x0302, MOD_CONTROL | MOD_ALT, kHotkeyKey));
    EXPECT_TRUE(UnregisterHotKey(HWND{}, 0x0302));

    EXPECT_FALSE(UnregisterHotKey(HWND{}, 0x0303));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
    EXPECT_TRUE(UnregisterHotKey(HWND{}, 0x0301));
    EXPECT_FALSE(UnregisterHotKey(HWND{}, 0x0301));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
    ASSERT_TRUE(RegisterHotKey(HWND{}, 0x0301, kHotkeyModifiers, kHotkeyKey));
    EXPECT_TRUE(UnregisterHotKey(HWND{}, 0x0301));
}

TEST_F(ContractHotkeys, OnlyTheWindowsThreadRegistersForIt) {
    const HWND window = open_message_window();
    ASSERT_TRUE(window);
    BOOL registered = TRUE;
    DWORD error = 0;
    std::thread other([&] {
        registered = RegisterHotKey(window, 0x0301, kHotkeyModifiers, kHotkeyKey);
        error = GetLastError();
    });
    other.join();
    EXPECT_FALSE(registered);
    EXPECT_EQ(error, ERROR_WINDOW_OF_OTHER_THREAD);

    // The window's registrations go with it.
    ASSERT_TRUE(RegisterHotKey(window, 0x0301, kHotkeyModifiers, kHotkeyKey));
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(RegisterHotKey(HWND{}, 0x0301, kHotkeyModifiers, kHotkeyKey));
    EXPECT_TRUE(UnregisterHotKey(HWND{}, 0x0301));
}

const INPUT kModifiersDown[] = {hotkey_key(VK_CONTROL, 0x1D, false), hotkey_key(VK_MENU, 0x38, false),
                                hotkey_key(VK_SHIFT, 0x2A, false)};
const INPUT kModifiersUp[] = {hotkey_key(VK_SHIFT, 0x2A, true), hotkey_key(VK_MENU, 0x38, true),
                              hotkey_key(VK_CONTROL, 0x1D, true)};

TEST_F(ContractHotkeys, AKeyStrokeOfTheCombinationPostsAPressToTheWindow) {
    const HWND window = open_message_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(RegisterHotKey(window, 0x0301, kHotkeyModifiers | MOD_NOREPEAT, kHotkeyKey));
    std::vector<MSG> presses;
    ASSERT_TRUE(send_keys({kModifiersDown[0], kModifiersDown[1], kModifiersDown[2], hotkey_key(kHotkeyKey, 0x43, false),
                           hotkey_key(kHotkeyKey, 0x43, true)}));
    EXPECT_TRUE(wait_for_presses(presses, 1));
    // Without all of its modifiers the key is no press.
    ASSERT_TRUE(send_keys({kModifiersUp[0], hotkey_key(kHotkeyKey, 0x43, false), hotkey_key(kHotkeyKey, 0x43, true),
                           kModifiersUp[1], kModifiersUp[2]}));
    take_hotkeys(presses);
    EXPECT_TRUE(UnregisterHotKey(window, 0x0301));

    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].hwnd, window);
    EXPECT_EQ(presses[0].wParam, 0x0301u);
    EXPECT_EQ(LOWORD(static_cast<std::uint64_t>(presses[0].lParam)), kHotkeyModifiers);
    EXPECT_EQ(HIWORD(static_cast<std::uint64_t>(presses[0].lParam)), kHotkeyKey);
}

TEST_F(ContractHotkeys, HoldingTheCombinationDownPostsOnePress) {
    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine ignores MOD_NOREPEAT and posts a press for every key repeat");
    ASSERT_TRUE(RegisterHotKey(HWND{}, 0x0301, kHotkeyModifiers | MOD_NOREPEAT, kHotkeyKey));
    std::vector<MSG> presses;
    // The key goes down and repeats while held.
    ASSERT_TRUE(send_keys({kModifiersDown[0], kModifiersDown[1], kModifiersDown[2], hotkey_key(kHotkeyKey, 0x43, false),
                           hotkey_key(kHotkeyKey, 0x43, false), hotkey_key(kHotkeyKey, 0x43, false)}));
    EXPECT_TRUE(wait_for_presses(presses, 1));
    // Released and pressed again: a second press.
    ASSERT_TRUE(send_keys(
        {hotkey_key(kHotkeyKey, 0x43, true), hotkey_key(kHotkeyKey, 0x43, false), hotkey_key(kHotkeyKey, 0x43, true)}));
    EXPECT_TRUE(wait_for_presses(presses, 2));
    ASSERT_TRUE(send_keys({kModifiersUp[0], kModifiersUp[1], kModifiersUp[2]}));
    take_hotkeys(presses);
    EXPECT_TRUE(UnregisterHotKey(HWND{}, 0x0301));
    EXPECT_EQ(presses.size(), 2u);
    // A thread's registration posts to the thread, with no window.
    for (const MSG& press : presses) EXPECT_EQ(press.hwnd, HWND{});
}

}  // namespace
}  // namespace pavix::win32::contract
