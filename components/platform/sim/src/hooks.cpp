// Low-level mouse hooks and WinEvent hooks.

#include <algorithm>

#include "state.h"

namespace pavix::win32 {

using sim::detail::current;
using sim::detail::current_tid;

HHOOK SetWindowsHookExW(int id_hook, HOOKPROC proc, HINSTANCE module, DWORD thread_id) noexcept {
    auto s = current();
    sim::detail::note_thread_uses(s);
    const DWORD tid = current_tid();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("SetWindowsHookExW")) {
        SetLastError(*e);
        return HHOOK{};
    }
    // The sim delivers the low-level mouse hook only.
    if (id_hook != WH_MOUSE_LL || !proc || thread_id != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HHOOK{};
    }
    if (!module) {
        SetLastError(ERROR_HOOK_NEEDS_HMOD);
        return HHOOK{};
    }
    const HHOOK hook{s->next_hook};
    s->next_hook += 4;
    s->hooks.push_back({hook, id_hook, proc, tid});
    s->ensure_queue(tid);
    return hook;
}

BOOL UnhookWindowsHookEx(HHOOK hook) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("UnhookWindowsHookEx")) {
        SetLastError(*e);
        return FALSE;
    }
    const auto removed = std::erase_if(s->hooks, [&](const auto& h) { return h.hook == hook; });
    if (removed == 0) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("CallNextHookEx");
    return 0;
}

HWINEVENTHOOK SetWinEventHook(DWORD event_min, DWORD event_max, HMODULE module, WINEVENTPROC proc, DWORD process_id,
                              DWORD thread_id, DWORD flags) noexcept {
    auto s = current();
    sim::detail::note_thread_uses(s);
    const DWORD tid = current_tid();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("SetWinEventHook")) {
        SetLastError(*e);
        return HWINEVENTHOOK{};
    }
    if (!proc || module || (flags & WINEVENT_INCONTEXT) || event_min > event_max) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HWINEVENTHOOK{};
    }
    const HWINEVENTHOOK hook{s->next_hook};
    s->next_hook += 4;
    s->win_event_hooks.push_back({hook, event_min, event_max, proc, process_id, thread_id, flags, tid});
    s->ensure_queue(tid);
    return hook;
}

BOOL UnhookWinEvent(HWINEVENTHOOK hook) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("UnhookWinEvent")) {
        SetLastError(*e);
        return FALSE;
    }
    const auto removed = std::erase_if(s->win_event_hooks, [&](const auto& h) { return h.hook == hook; });
    return removed ? TRUE : FALSE;
}

}  // namespace pavix::win32
