// Starting, commanding and stopping the input source and its thread.

#include <atomic>
#include <thread>

#include "input/input_thread.h"
#include "pavix/platform/win32.h"
#include "support/input_fixture.h"

namespace pavix::capture_win32 {
namespace {

using namespace pavix::win32;
using testing::InputFixture;

bool registered(const sim::Desktop& desktop, USHORT page, USHORT usage) {
    for (const auto& r : desktop.raw_input_registrations())
        if (r.usUsagePage == page && r.usUsage == usage) return true;
    return false;
}

class InputSourceTest : public InputFixture {};

TEST_F(InputSourceTest, StartsReadyAndAllowsOneAtATime) {
    start();
    EXPECT_NE(source_->thread_id(), 0u);
    EXPECT_TRUE(input_message_window());
    EXPECT_TRUE(registered(desktop_, 0x01, 0x02));   // mouse
    EXPECT_TRUE(registered(desktop_, 0x0D, 0x04));   // touch screen
    EXPECT_TRUE(registered(desktop_, 0x0D, 0x02));   // pen
    EXPECT_FALSE(registered(desktop_, 0x01, 0x06));  // keyboard waits for its command
    EXPECT_EQ(desktop_.win_event_hooks(), 1u);
    EXPECT_FALSE(shared_->mouse_source_is_hook);

    auto second = start_input_source(MouseSource::Hook);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), Win32Error::already_running());
    EXPECT_TRUE(send_input_command(*source_, 2, 1).has_value());  // the first keeps working
}

TEST_F(InputSourceTest, EndsCleanlyAndCanStartAgain) {
    start(MouseSource::Hook);
    EXPECT_TRUE(shared_->mouse_source_is_hook);
    EXPECT_EQ(desktop_.low_level_mouse_hooks(), 1u);
    EXPECT_FALSE(registered(desktop_, 0x01, 0x02));
    ASSERT_TRUE(send_input_command(*source_, 2, 1).has_value());
    const HWND window = input_message_window();

    const std::size_t posts = desktop_.calls("PostThreadMessageW");
    stop_input_source(*source_);
    EXPECT_FALSE(input_message_window());
    EXPECT_TRUE(desktop_.raw_input_registrations().empty());
    EXPECT_EQ(desktop_.low_level_mouse_hooks(), 0u);
    EXPECT_EQ(desktop_.win_event_hooks(), 0u);
    EXPECT_FALSE(desktop_.window_exists(window));
    stop_input_source(*source_);  // a second stop posts nothing
    release_input_source(*source_);
    EXPECT_EQ(desktop_.calls("PostThreadMessageW"), posts + 1);

    // The window class is still registered; the next thread uses it again.
    source_.reset();
    start();
    EXPECT_TRUE(input_message_window());
}

TEST_F(InputSourceTest, SetUpFailuresAreAnsweredAndFreeTheFlag) {
    desktop_.fail("GetModuleHandleW", ERROR_NOT_ENOUGH_MEMORY);
    auto failed = start_input_source(MouseSource::RawInput);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().hresult(), static_cast<std::int32_t>(0x80070008));

    desktop_.fail("RegisterRawInputDevices", ERROR_ACCESS_DENIED);
    failed = start_input_source(MouseSource::RawInput);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().hresult(), static_cast<std::int32_t>(0x80070005));
    EXPECT_FALSE(input_message_window());  // the teardown destroyed it

    // Without a foreground hook the thread still runs.
    desktop_.fail("SetWinEventHook", ERROR_ACCESS_DENIED);
    start();
    EXPECT_EQ(desktop_.win_event_hooks(), 0u);
}

TEST_F(InputSourceTest, CommandKindsAndAFailedRegistrationChangeNothing) {
    start();
    // Kind 2: keyboard on; a registration that fails leaves it off.
    desktop_.fail("RegisterRawInputDevices", ERROR_ACCESS_DENIED);
    auto answer = send_input_command(*source_, 2, 1);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message(), "Windows call failed: Access is denied. (HRESULT(0x80070005))");
    EXPECT_FALSE(registered(desktop_, 0x01, 0x06));
    ASSERT_TRUE(send_input_command(*source_, 1, 0).has_value());  // re-apply: keyboard still off
    EXPECT_FALSE(registered(desktop_, 0x01, 0x06));

    ASSERT_TRUE(send_input_command(*source_, 2, 1).has_value());
    EXPECT_TRUE(registered(desktop_, 0x01, 0x06));
    ASSERT_TRUE(send_input_command(*source_, 2, 0).has_value());
    EXPECT_FALSE(registered(desktop_, 0x01, 0x06));
    ASSERT_TRUE(send_input_command(*source_, 2, 3).has_value());  // only the low bit counts
    EXPECT_TRUE(registered(desktop_, 0x01, 0x06));

    // Kind 0: the hook; with it in force, again keeps the hook; kind 1 makes a fresh one.
    ASSERT_TRUE(send_input_command(*source_, 0, 1).has_value());
    EXPECT_TRUE(shared_->mouse_source_is_hook);
    EXPECT_FALSE(registered(desktop_, 0x01, 0x02));
    const std::size_t hooks = desktop_.calls("SetWindowsHookExW");
    ASSERT_TRUE(send_input_command(*source_, 0, 1).has_value());
    EXPECT_EQ(desktop_.calls("SetWindowsHookExW"), hooks);
    ASSERT_TRUE(send_input_command(*source_, 1, 0).has_value());
    EXPECT_EQ(desktop_.calls("SetWindowsHookExW"), hooks + 1);
    EXPECT_EQ(desktop_.low_level_mouse_hooks(), 1u);
    EXPECT_TRUE(registered(desktop_, 0x01, 0x06));  // re-applied while on

    // A failed switch back to Raw Input leaves the source as it was recorded.
    desktop_.fail("RegisterRawInputDevices", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(send_input_command(*source_, 0, 0).has_value());
    EXPECT_TRUE(shared_->mouse_source_is_hook);
    ASSERT_TRUE(send_input_command(*source_, 0, 0).has_value());
    EXPECT_FALSE(shared_->mouse_source_is_hook);
    EXPECT_TRUE(registered(desktop_, 0x01, 0x02));
    EXPECT_EQ(desktop_.low_level_mouse_hooks(), 0u);
}

TEST_F(InputSourceTest, CommandsWaitingOnOneWakeAreAnsweredInOrder) {
    start();
    const DWORD tid = source_->thread_id();
    desktop_.hold_messages(tid, true);
    // The second command's registration fails: only its answer may say so.
    desktop_.fail("RegisterRawInputDevices", ERROR_ACCESS_DENIED, 1, 1);
    const InputCommand commands[] = {{0, 1}, {2, 1}, {0, 0}};  // hook, keyboard on, raw mouse
    std::vector<std::thread> senders;
    std::vector<CommandReply> answers(3, CommandReply{});
    for (int i = 0; i < 3; ++i) {
        senders.emplace_back(
            [&, i] { answers[i] = send_input_command(*source_, commands[i].kind, commands[i].value); });
        // Each sender queues its command before it posts its wake-up.
        while (desktop_.queued_messages(tid) < static_cast<std::size_t>(i + 1)) std::this_thread::yield();
    }
    desktop_.hold_messages(tid, false);
    for (auto& t : senders) t.join();
    EXPECT_TRUE(answers[0].has_value());
    ASSERT_FALSE(answers[1].has_value());
    EXPECT_EQ(answers[1].error().hresult(), static_cast<std::int32_t>(0x80070005));
    EXPECT_TRUE(answers[2].has_value());
    EXPECT_FALSE(shared_->mouse_source_is_hook);
}

TEST_F(InputSourceTest, CommandAfterTheThreadEndedIsRefused) {
    start();
    const DWORD tid = source_->thread_id();
    ASSERT_TRUE(PostThreadMessageW(tid, WM_QUIT, 0, 0));
    ASSERT_TRUE(desktop_.wait_thread_gone(tid));
    EXPECT_EQ(send_input_command(*source_, 2, 1).error(), Win32Error::input_thread_stopped());
    stop_input_source(*source_);
    EXPECT_EQ(send_input_command(*source_, 2, 1).error(), Win32Error::input_thread_stopped());
}

TEST_F(InputSourceTest, AnUnansweredCommandTimesOutAfterTwoSecondsOfInputTime) {
    start();
    const DWORD tid = source_->thread_id();
    desktop_.hold_messages(tid, true);
    CommandReply answer;
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        answer = send_input_command(*source_, 2, 1);
        answered = true;
    });
    while (desktop_.clock().waiters() < 1) std::this_thread::yield();
    desktop_.advance(std::chrono::milliseconds(1999));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // room for a wrong early answer
    EXPECT_FALSE(answered);
    desktop_.advance(std::chrono::milliseconds(1));
    sender.join();
    EXPECT_EQ(answer.error(), Win32Error::input_thread_stopped());
    desktop_.hold_messages(tid, false);
}

TEST_F(InputSourceTest, AnOlderSourceNeverClearsWhatANewerOneHolds) {
    start();
    InputSource older = std::move(*source_);
    source_.reset();
    stop_input_source(older);
    start();  // the newer source
    const HWND window = input_message_window();
    const auto registrations = desktop_.raw_input_registrations();

    stop_input_source(older);  // again
    drop_input_source(older);
    EXPECT_TRUE(shared_->capturing);
    EXPECT_EQ(start_input_source(MouseSource::RawInput).error(), Win32Error::already_running());
    EXPECT_EQ(input_message_window(), window);
    EXPECT_EQ(desktop_.raw_input_registrations().size(), registrations.size());
    EXPECT_TRUE(send_input_command(*source_, 2, 1).has_value());

    // A teardown for another window leaves the running thread's window and
    // registrations alone.
    WNDCLASSEXW wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"StaleInputWindow";
    RegisterClassExW(&wc);
    InputRegistration stale;
    stale.window = CreateWindowExW(0, u"StaleInputWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, HMENU{},
                                   GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(stale.window);
    teardown_input(stale);
    EXPECT_EQ(input_message_window(), window);
    EXPECT_EQ(desktop_.raw_input_registrations().size(), registrations.size() + 1);  // + keyboard
}

TEST_F(InputSourceTest, ForegroundChangesOfOtherProgramsOverwriteTheOldest) {
    start(MouseSource::RawInput, false);  // reported whether capturing or not
    const HWND own = desktop_.open_window({.bounds = {0, 0, 10, 10}, .pid = desktop_.own_pid()});
    std::vector<HWND> windows;
    for (int i = 0; i < 33; ++i) {
        windows.push_back(desktop_.open_window({.bounds = {0, 0, 10, 10}}));
        desktop_.set_foreground(windows.back());
        desktop_.set_foreground(own);  // never reported
        desktop_.advance(std::chrono::milliseconds(1));
    }
    desktop_.raise_win_event(EVENT_SYSTEM_FOREGROUND, windows[0], 1, 0);  // not the window object
    settle();
    std::vector<HWND> seen;
    while (auto change = pop_foreground_change(*shared_)) seen.push_back(change->window);
    EXPECT_EQ(seen, std::vector<HWND>(windows.begin() + 1, windows.end()));
}

TEST(MessageThread, StopsByMessageOnce) {
    sim::Desktop desktop;
    auto [ready_sender, ready] = platform::make_channel<DWORD>();
    MessageThread worker;
    auto thread = platform::spawn_named_thread("zuvrak-pop-ups", 0, [tx = ready_sender] {
        MSG msg;
        PeekMessageW(&msg, HWND{}, 0, 0, PM_NOREMOVE);
        tx.send(GetCurrentThreadId());
        while (GetMessageW(&msg, HWND{}, 0, 0) > 0) DispatchMessageW(&msg);
    });
    ASSERT_TRUE(thread.has_value());
    worker.thread = std::move(*thread);
    worker.thread_id = ready.receive().value();
    stop_thread_by_message(worker);
    EXPECT_FALSE(worker.thread.joinable());
    const std::size_t posts = desktop.calls("PostThreadMessageW");
    stop_thread_by_message(worker);  // already stopped: left alone
    EXPECT_EQ(desktop.calls("PostThreadMessageW"), posts);
}

}  // namespace
}  // namespace pavix::capture_win32
