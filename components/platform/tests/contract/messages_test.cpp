// The message queue of a thread: a message-only window, posted and thread
// messages in order, peeking, sending and quitting; the last message's time
// and position, a message box, and the system's texts for errors.

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "contract.h"

namespace pavix::win32::contract {
namespace {

class ContractMessages : public Case {};

BOOL collect_window(HWND hwnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
    return TRUE;
}

TEST_F(ContractMessages, PostedMessagesArriveInOrderOnAMessageOnlyWindow) {
    const HWND window = open_message_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 11, -11));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 2, 22, 0));
    ASSERT_TRUE(PostMessageW(window, WM_APP + 3, 33, 0x7FFF0000));

    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1);  // peeking leaves it queued

    std::vector<MSG> got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_GT(GetMessageW(&msg, HWND{}, 0, 0), 0);
        got.push_back(msg);
        (void)DispatchMessageW(&msg);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].hwnd, window);
    EXPECT_EQ(got[0].message, WM_APP + 1);
    EXPECT_EQ(got[0].wParam, 11u);
    EXPECT_EQ(got[0].lParam, -11);
    EXPECT_FALSE(got[1].hwnd);  // a thread message has no window
    EXPECT_EQ(got[1].message, WM_APP + 2);
    EXPECT_EQ(got[2].message, WM_APP + 3);
    EXPECT_EQ(got[2].lParam, 0x7FFF0000);

    // Dispatching hands the window's messages to its procedure, and only those.
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[0].message, WM_APP + 1);
    EXPECT_EQ(received()[1].message, WM_APP + 3);
    EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
}

TEST_F(ContractMessages, AMessageOnlyWindowIsNotATopLevelWindow) {
    const HWND message_only = open_message_window();
    const HWND top = open({.rect = {0, 0, 50, 50}});
    ASSERT_TRUE(message_only);
    ASSERT_TRUE(top);
    std::vector<HWND> listed;
    EXPECT_TRUE(EnumWindows(&collect_window, reinterpret_cast<LPARAM>(&listed)));
    EXPECT_NE(std::find(listed.begin(), listed.end(), top), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), message_only), listed.end());
    EXPECT_FALSE(IsWindowVisible(message_only));
}

TEST_F(ContractMessages, SendingToOurOwnWindowCallsItsProcedure) {
    const HWND window = open_message_window();
    ASSERT_TRUE(window);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_APP + 5, 1, 2, SMTO_ABORTIFHUNG, 1000, &answer));
    EXPECT_EQ(answer, 5u);  // the cases' procedure answers message - WM_APP
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].wParam, 1u);
}

TEST_F(ContractMessages, QuittingEndsTheMessageLoop) {
    PostQuitMessage(7);
    MSG msg;
    EXPECT_EQ(GetMessageW(&msg, HWND{}, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(ContractMessages, TheLastMessagesTimeAndCursorPositionAreKept) {
    const HWND window = open_message_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 0, 0));
    MSG msg;
    ASSERT_GT(GetMessageW(&msg, HWND{}, 0, 0), 0);
    EXPECT_EQ(static_cast<DWORD>(GetMessageTime()), msg.time);
    const DWORD position = GetMessagePos();
    EXPECT_EQ(static_cast<std::int16_t>(LOWORD(position)), msg.pt.x);
    EXPECT_EQ(static_cast<std::int16_t>(HIWORD(position)), msg.pt.y);
    // Within the documented range (Windows keeps it at most 5 s).
    EXPECT_GT(GetDoubleClickTime(), 0u);
    EXPECT_LE(GetDoubleClickTime(), 5000u);
}

TEST_F(ContractMessages, AMessageBoxAnswersTheButtonThatClosedIt) {
    constexpr UINT kCommand = 0x0111;  // WM_COMMAND: a button was pressed
    struct Asked {
        std::atomic<int> answer = 0;
        std::atomic<bool> done = false;
    };
    const auto asked = std::make_shared<Asked>();
    std::thread asker([asked] {
        asked->answer = MessageBoxW(HWND{}, u"Contract question", u"Pavix contract box", MB_OK);
        asked->done = true;
    });
    // Where the box waits for a person, the case presses OK for them.
    const bool closed = pump_until([&] {
        const HWND shown = FindWindowExW(HWND{}, HWND{}, u"#32770", u"Pavix contract box");
        if (shown) (void)PostMessageW(shown, kCommand, IDOK, 0);
        return asked->done.load();
    });
    if (!closed) {
        asker.detach();  // a box nobody can press: the run goes on without it
        FAIL() << "the message box was not found, or did not close";
    }
    asker.join();
    EXPECT_EQ(asked->answer, IDOK);
}

TEST_F(ContractMessages, AnErrorHasTheSystemsTextWithoutALineBreak) {
    const std::string text = system_message_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_EQ(system_message_text(static_cast<HRESULT>(0xA0BADC0D)), "");  // a code the system has no text for
    PAVIX_CONTRACT_DIFFERS_ON(wine, "Wine words its messages its own way");
    EXPECT_EQ(text, "The system cannot find the file specified.");
}

}  // namespace
}  // namespace pavix::win32::contract
