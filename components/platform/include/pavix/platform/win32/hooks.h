#pragma once
// The low-level mouse hook and WinEvent hooks. Both call back on the thread
// that installed them, while it waits for messages.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
using WINEVENTPROC = void (*)(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG id_object, LONG id_child,
                              DWORD event_thread, DWORD event_time_ms);

inline constexpr int WH_KEYBOARD_LL = 13;
inline constexpr int WH_MOUSE_LL = 14;
inline constexpr int HC_ACTION = 0;

// What a WH_MOUSE_LL hook's lParam points to.
struct MSLLHOOKSTRUCT {
    POINT pt;
    DWORD mouseData = 0;
    DWORD flags = 0;
    DWORD time = 0;
    ULONG_PTR dwExtraInfo = 0;
};
static_assert(sizeof(MSLLHOOKSTRUCT) == 32);

inline constexpr DWORD LLMHF_INJECTED = 0x00000001;
inline constexpr DWORD LLMHF_LOWER_IL_INJECTED = 0x00000002;

inline constexpr DWORD EVENT_SYSTEM_FOREGROUND = 0x0003;
inline constexpr DWORD EVENT_OBJECT_SHOW = 0x8002;
inline constexpr DWORD EVENT_OBJECT_HIDE = 0x8003;
inline constexpr DWORD EVENT_OBJECT_CLOAKED = 0x8017;
inline constexpr DWORD EVENT_OBJECT_UNCLOAKED = 0x8018;

inline constexpr DWORD WINEVENT_OUTOFCONTEXT = 0x0000;
inline constexpr DWORD WINEVENT_SKIPOWNTHREAD = 0x0001;
inline constexpr DWORD WINEVENT_SKIPOWNPROCESS = 0x0002;
inline constexpr DWORD WINEVENT_INCONTEXT = 0x0004;

inline constexpr LONG OBJID_WINDOW = 0;
inline constexpr LONG CHILDID_SELF = 0;

// Only the low-level mouse hook (WH_MOUSE_LL, thread 0) is supported, one per
// thread.
HHOOK SetWindowsHookExW(int id_hook, HOOKPROC proc, HINSTANCE module, DWORD thread_id) noexcept;
BOOL UnhookWindowsHookEx(HHOOK hook) noexcept;
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) noexcept;

// Out-of-context hooks only (module null, WINEVENT_OUTOFCONTEXT).
HWINEVENTHOOK SetWinEventHook(DWORD event_min, DWORD event_max, HMODULE module, WINEVENTPROC proc, DWORD process_id,
                              DWORD thread_id, DWORD flags) noexcept;
BOOL UnhookWinEvent(HWINEVENTHOOK hook) noexcept;

}  // namespace pavix::win32
