#pragma once
// The pop-up watch "zuvrak-pop-ups": menus and flyouts of UWP and WinUI
// programs open in windowed pop-ups of their own. The watch listens to
// WinEvents for windows shown or uncloaked anywhere on the desktop and hands
// each such pop-up to the UI Automation pop-up reader as a PopupShown notice.
// A pop-up that is shown and then uncloaked is reported twice.
//
// The watch belongs to one recording: start it with start_popup_watch, stop
// it with stop_thread_by_message (input.h), which posts WM_QUIT and joins.

#include <cstdint>
#include <expected>
#include <optional>

#include "pavix/capture-win32/input.h"
#include "pavix/capture-win32/win32_error.h"
#include "pavix/platform/channel.h"
#include "pavix/platform/thread.h"
#include "pavix/platform/win32/types.h"

namespace pavix::capture_win32 {

struct PopupShown {
    win32::HWND window;      // the pop-up, a top-level window
    std::uint32_t tick = 0;  // the event's time
    friend bool operator==(const PopupShown&, const PopupShown&) = default;
};

// The thread's readiness: its id once it listens, nothing when no hook could
// be installed.
using PopupWatchReadiness = std::optional<std::uint32_t>;

struct PopupWatchArgs {
    platform::Sender<PopupShown> notices;
    platform::Sender<PopupWatchReadiness> ready;
    bool skip_own_process = true;  // pop-ups of this program's own windows are not reported
};

// The thread body. Sends exactly one readiness message, then runs the message
// loop until WM_QUIT; notices that cannot be delivered are dropped. When its
// readiness cannot be delivered (nobody waits any more) it ends at once.
void watch_popups(PopupWatchArgs args);
// The WinEvent callback, run on the watch thread.
void on_popup_shown(win32::HWINEVENTHOOK hook, win32::DWORD event, win32::HWND window, win32::LONG id_object,
                    win32::LONG id_child, win32::DWORD event_thread, win32::DWORD event_time);

// Starts the watch (through `start_thread`, with a 2 MiB stack) and waits up
// to 5 seconds (by the input clock) for it to be ready. PopUpWatchFailed when
// it cannot start, reports failure, ends first or does not answer in time;
// its thread is then detached, and a watch that answers late ends by itself.
[[nodiscard]] std::expected<MessageThread, Win32Error> start_popup_watch(
    platform::Sender<PopupShown> notices, bool skip_own_process = true,
    const platform::ThreadStarter& start_thread = platform::spawn_named_thread);

}  // namespace pavix::capture_win32
