// System-wide hotkeys: registrations of this process's threads and of other
// programs, and the WM_HOTKEY that a key stroke with the registered
// modifiers held posts.

#include <algorithm>

#include "state.h"

namespace pavix::win32 {

using sim::detail::current;
using sim::detail::current_tid;
using sim::detail::HotkeyRegistration;
using sim::detail::State;

namespace {

constexpr UINT kModifierBits = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

// Checks that a window given to a hotkey call belongs to the calling thread;
// sets the last error when it does not.
bool window_of_this_thread(State& s, HWND hwnd, DWORD tid) {
    if (!hwnd) return true;
    const sim::detail::Window* w = s.window(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (w->tid != tid || w->pid != s.own_pid) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return false;
    }
    return true;
}

// Left and right modifier keys count as the generic one.
UINT generic_key(UINT vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return vk;
    }
}

bool is_modifier_key(UINT vk) {
    return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LWIN || vk == VK_RWIN;
}

}  // namespace

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtual_key) noexcept {
    auto s = current();
    sim::detail::note_thread_uses(s);
    const DWORD tid = current_tid();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("RegisterHotKey")) {
        SetLastError(*e);
        return FALSE;
    }
    if (!window_of_this_thread(*s, hwnd, tid)) return FALSE;
    const UINT combination = modifiers & kModifierBits;
    const bool taken = std::any_of(s->hotkeys.begin(), s->hotkeys.end(), [&](const HotkeyRegistration& h) {
        return h.modifiers == combination && h.virtual_key == virtual_key;
    });
    if (taken) {
        SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
        return FALSE;
    }
    s->ensure_queue(tid);
    s->hotkeys.push_back({s->own_pid, tid, hwnd, id, combination, virtual_key, (modifiers & MOD_NOREPEAT) != 0});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) noexcept {
    auto s = current();
    const DWORD tid = current_tid();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("UnregisterHotKey")) {
        SetLastError(*e);
        return FALSE;
    }
    if (!window_of_this_thread(*s, hwnd, tid)) return FALSE;
    const auto found = std::find_if(s->hotkeys.begin(), s->hotkeys.end(), [&](const HotkeyRegistration& h) {
        return h.pid == s->own_pid && h.hwnd == hwnd && h.id == id && (hwnd || h.tid == tid);
    });
    if (found == s->hotkeys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    s->hotkeys.erase(found);
    return TRUE;
}

}  // namespace pavix::win32

namespace pavix::win32::sim::detail {

void hotkey_key_stroke(State& s, UINT vk, bool up) {
    const UINT key = generic_key(vk);
    if (up) {
        s.keys_down.erase(key);
        return;
    }
    const bool repeat = !s.keys_down.insert(key).second;
    if (is_modifier_key(key)) return;
    UINT held = 0;
    if (s.keys_down.count(VK_MENU)) held |= MOD_ALT;
    if (s.keys_down.count(VK_CONTROL)) held |= MOD_CONTROL;
    if (s.keys_down.count(VK_SHIFT)) held |= MOD_SHIFT;
    if (s.keys_down.count(VK_LWIN) || s.keys_down.count(VK_RWIN)) held |= MOD_WIN;
    for (const HotkeyRegistration& h : s.hotkeys) {
        if (h.modifiers != held || h.virtual_key != key) continue;
        if (repeat && h.no_repeat) return;
        // Another program's registration takes the key; its thread is not
        // simulated, so nothing is posted.
        if (h.pid != s.own_pid) return;
        const LPARAM lparam = MAKELPARAM(static_cast<WORD>(held), static_cast<WORD>(key));
        s.post(h.tid, MSG{h.hwnd, WM_HOTKEY, static_cast<WPARAM>(h.id), lparam, s.tick(), s.cursor});
        return;
    }
}

}  // namespace pavix::win32::sim::detail
