// The pop-up watch thread and its WinEvent callback.

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>

#include "pavix/capture-win32/pop_ups.h"
#include "pavix/capture-win32/window.h"
#include "pavix/platform/log.h"
#include "pavix/platform/win32/clock.h"
#include "pavix/platform/win32/hooks.h"
#include "pavix/platform/win32/messages.h"
#include "pavix/platform/win32/processes.h"
#include "pavix/platform/win32/window_queries.h"
#include "window/window_calls.h"

namespace pavix::capture_win32 {

using namespace pavix::win32;

namespace {

constexpr auto kReadyTime = std::chrono::seconds(5);
constexpr std::size_t kWatchStack = std::size_t{2} << 20;

// Where the callback finds the notice sender: private to the watch thread.
thread_local std::optional<platform::Sender<PopupShown>> t_notices;

bool is_popup_class(std::string_view name) {
    return name == "Xaml_WindowedPopupClass" || name == "Microsoft.UI.Content.PopupWindowSiteBridge";
}

bool installed(HWINEVENTHOOK hook) { return hook && hook.value != INVALID_HANDLE_VALUE.value; }

void notice(HWND window, DWORD event_time) {
    if (!window || root_of(window) != window) return;
    const auto class_name = window_class_name(window);
    if (!class_name || !is_popup_class(*class_name)) return;
    if (t_notices) (void)t_notices->send(PopupShown{window, event_time});
}

}  // namespace

void on_popup_shown(HWINEVENTHOOK, DWORD, HWND window, LONG id_object, LONG id_child, DWORD, DWORD event_time) {
    if (id_object != OBJID_WINDOW || id_child != CHILDID_SELF) return;
    // Windows calls this through its own frames: nothing may escape.
    try {
        notice(window, event_time);
    } catch (const std::exception& e) {
        platform::log(platform::LogLevel::error, "capture_win32::pop_ups",
                      std::string("pop-up notice dropped: ") + e.what());
    } catch (...) {
        platform::log(platform::LogLevel::error, "capture_win32::pop_ups", "pop-up notice dropped");
    }
}

void watch_popups(PopupWatchArgs args) {
    t_notices = std::move(args.notices);
    struct ClearSlot {
        ~ClearSlot() { t_notices.reset(); }
    } clear_slot;

    MSG msg;
    (void)PeekMessageW(&msg, HWND{}, 0, 0, PM_NOREMOVE);  // makes the thread's message queue
    const DWORD flags = WINEVENT_OUTOFCONTEXT | (args.skip_own_process ? WINEVENT_SKIPOWNPROCESS : 0);
    std::array<HWINEVENTHOOK, 2> hooks{};
    std::size_t index = 0;
    for (const DWORD event : {EVENT_OBJECT_SHOW, EVENT_OBJECT_UNCLOAKED}) {
        const HWINEVENTHOOK hook = SetWinEventHook(event, event, HMODULE{}, &on_popup_shown, 0, 0, flags);
        if (installed(hook)) hooks[index++] = hook;  // one hook failing is tolerated
    }
    if (index == 0) {
        (void)args.ready.send(std::nullopt);
        return;
    }
    // Nobody waits for a watch that became ready too late: it ends at once.
    if (!args.ready.send(GetCurrentThreadId())) {
        for (std::size_t i = 0; i < index; ++i) (void)UnhookWinEvent(hooks[i]);
        return;
    }
    args.ready.reset();

    for (;;) {
        const BOOL got = GetMessageW(&msg, HWND{}, 0, 0);
        if (got == 0 || got == -1) break;
        DispatchMessageW(&msg);
    }
    for (std::size_t i = 0; i < index; ++i) (void)UnhookWinEvent(hooks[i]);
}

std::expected<MessageThread, Win32Error> start_popup_watch(platform::Sender<PopupShown> notices, bool skip_own_process,
                                                           const platform::ThreadStarter& start_thread) {
    // The channel is kept by hand as well as through its receiver, to look
    // into it once the receiver has gone.
    auto ready_channel = std::make_shared<platform::Channel<PopupWatchReadiness>>();
    platform::Receiver<PopupWatchReadiness> ready_receiver(ready_channel);
    // std::function needs a copyable callable; the arguments hold move-only ends.
    auto args = std::make_shared<PopupWatchArgs>(
        PopupWatchArgs{std::move(notices), platform::Sender<PopupWatchReadiness>(ready_channel), skip_own_process});
    auto thread = start_thread("zuvrak-pop-ups", kWatchStack, [args] { watch_popups(std::move(*args)); });
    args.reset();
    if (!thread) return std::unexpected(Win32Error::pop_up_watch_failed());

    platform::Clock& clock = input_clock();
    auto ready = ready_receiver.receive_until(clock, platform::deadline_after(clock, kReadyTime));
    if (ready && *ready) return MessageThread{std::move(*thread), **ready};
    // Failed, ended or silent: the thread is let go without a join. A watch
    // that becomes ready only now cannot deliver its readiness and ends by
    // itself; one whose readiness got in just before is told to quit.
    ready_receiver.reset();
    if (auto late = ready_channel->try_receive(); late && *late) (void)PostThreadMessageW(**late, WM_QUIT, 0, 0);
    thread->detach();
    return std::unexpected(Win32Error::pop_up_watch_failed());
}

}  // namespace pavix::capture_win32
