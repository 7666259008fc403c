#pragma once
// The bodies of the UI Automation threads of a recording, and the states of
// the three event handlers that the lookup worker registers (UI Automation
// calls them on threads of its own).
//
// Each thread joins the multithreaded apartment, makes its own client and
// cache requests (client.h) and never hands an element to another thread,
// only data read from it. None of them logs: a failed call ends or retries
// the current read, or skips a handler.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <optional>

#include "pavix/capture-win32/pop_ups.h"
#include "pavix/capture/uia/cells.h"
#include "pavix/capture/uia/fields.h"
#include "pavix/capture/uia/workers.h"
#include "pavix/platform/channel.h"
#include "pavix/platform/win32/uia.h"

namespace pavix::capture {

// --- "zuvrak-uia", the lookup worker --------------------------------------------------

struct UiaWorkerArgs {
    platform::Receiver<LookupRequest> requests;
    platform::Sender<LookupReply> replies;
    UiaSetup setup;
    platform::Sender<UiaReadiness> ready;
    StopFlag lookup_stop;
    SharedCell<PreReadCache> pre_read;
    SharedCell<OpenMenuList> open_menus;
};

// Starts UI Automation, registers the handlers, reports once on `ready`
// (unless told to stop while starting) and serves lookups until Stop or until
// the request channel is disconnected; then unregisters the handlers.
void run_uia_worker(UiaWorkerArgs& args);
// The thread's entry: run_uia_worker, then everything it was given goes.
void uia_worker_thread_body(UiaWorkerArgs args);

// --- "zuvrak-uia-pre-read" --------------------------------------------------------------

struct PreReadArgs {
    SharedCell<PreReadCache> cache;
    StopFlag stop;  // the reader stop flag
    std::optional<SharedStateMachine> capture_state;
};

// Polls every 40 ms (input clock) until the stop flag is raised.
void run_pre_read(PreReadArgs args);

inline constexpr auto kPreReadPoll = std::chrono::milliseconds(40);
inline constexpr std::uint32_t kPreReadSpacingMs = 250;
inline constexpr std::uint32_t kPreReadHoldOffMs = 250;

// What lies under a point for the pre-read.
struct PreReadTarget {
    win32::HWND window;
    bool chromium_browser = false;  // chrome.exe, msedge.exe ... (ASCII case ignored)
    bool readable = false;          // may_read_window
    bool covered = false;           // a tool tip or see-through window lies over the point
};
[[nodiscard]] std::optional<PreReadTarget> pre_read_target(const SharedStateMachine* capture_state, std::int32_t x,
                                                           std::int32_t y);
// The executable file name (after the last '\' or '/') is a Chromium-based
// browser; names of 16 bytes or more never are.
[[nodiscard]] bool is_chromium_browser_path(std::string_view exe_path);

// --- "zuvrak-uia-pop-ups" ---------------------------------------------------------------

struct PopupReaderArgs {
    platform::Receiver<capture_win32::PopupShown> notices;
    SharedCell<OpenMenuList> open_menus;
    StopFlag stop;  // the reader stop flag
    std::optional<SharedStateMachine> capture_state;
};

// Takes notices until the watch ends (the channel is disconnected) or the
// stop flag is seen after a notice.
void run_popup_reader(PopupReaderArgs args);

// --- "zuvrak-uia-origin" ----------------------------------------------------------------

// Answers every Read, one reply each in request order, until Stop or until
// the request channel is disconnected.
void run_origin_reader(const platform::Receiver<OriginRequest>& requests, const platform::Sender<OriginReply>& replies);
void origin_reader_thread_body(platform::Receiver<OriginRequest> requests, platform::Sender<OriginReply> replies);

// --- The event handlers -------------------------------------------------------------------

struct FocusHandlerState {
    UiaSetup setup;
    StopFlag lookup_stop;
    win32::ComPtr<win32::IUIAutomation> automation;
    std::mutex state_lock;  // held for a whole call: calls come one at a time
    std::optional<PendingField> pending;
};

struct MenuHandlerState {
    StopFlag lookup_stop;
    win32::ComPtr<win32::IUIAutomation> automation;
    win32::ComPtr<win32::IUIAutomationCacheRequest> popup_cache;
    win32::ComPtr<win32::IUIAutomationCacheRequest> item_cache;
    SharedCell<OpenMenuList> open_menus;
    std::optional<SharedStateMachine> capture_state;
};

struct TooltipHandlerState {
    StopFlag lookup_stop;
};

// The handlers' bodies. Every failure inside is absorbed: UI Automation is
// always told success.
void on_uia_focus_changed(FocusHandlerState& state, const win32::ComPtr<win32::IUIAutomationElement>& element);
void on_uia_menu_opened(MenuHandlerState& state, const win32::ComPtr<win32::IUIAutomationElement>& element);
void on_uia_tooltip_opened(TooltipHandlerState& state, const win32::ComPtr<win32::IUIAutomationElement>& element);

}  // namespace pavix::capture
