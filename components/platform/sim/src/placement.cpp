// Placing our own windows, the foreground, solid brushes and injected input
// (SendInput).

#include <algorithm>

#include "state.h"

namespace pavix::win32 {

using sim::detail::current;
using sim::detail::State;
using sim::detail::Window;

namespace {

void shift_descendants(State& s, const Window& w, LONG dx, LONG dy) {
    for (HWND child : w.children) {
        Window* c = s.window(child);
        if (!c) continue;
        c->rect = {c->rect.left + dx, c->rect.top + dy, c->rect.right + dx, c->rect.bottom + dy};
        shift_descendants(s, *c, dx, dy);
    }
}

bool is_topmost(const State& s, HWND hwnd) {
    const Window* w = s.window(hwnd);
    return w && (w->ex_style & WS_EX_TOPMOST);
}

// Moves `hwnd` within its siblings: topmost windows stay above the others.
bool reorder(State& s, Window& w, HWND insert_after) {
    auto& list = s.siblings_of(w);
    const bool top_level = &list == &s.top_level;
    if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
        if (top_level) {
            if (insert_after == HWND_TOPMOST) {
                w.ex_style |= WS_EX_TOPMOST;
            } else {
                w.ex_style &= ~WS_EX_TOPMOST;
            }
        }
        insert_after = HWND_TOP;
    } else if (insert_after == HWND_BOTTOM) {
        w.ex_style &= ~WS_EX_TOPMOST;
    } else if (insert_after != HWND_TOP &&
               (std::find(list.begin(), list.end(), insert_after) == list.end() || insert_after == w.hwnd)) {
        return false;
    }
    list.erase(std::remove(list.begin(), list.end(), w.hwnd), list.end());
    auto at = list.end();
    if (insert_after == HWND_TOP) {
        at = (w.ex_style & WS_EX_TOPMOST)
                 ? list.begin()
                 : std::find_if(list.begin(), list.end(), [&](HWND other) { return !is_topmost(s, other); });
    } else if (insert_after != HWND_BOTTOM) {
        at = std::next(std::find(list.begin(), list.end(), insert_after));
    }
    list.insert(at, w.hwnd);
    return true;
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("SetWindowPos")) {
        SetLastError(*e);
        return FALSE;
    }
    Window* w = s->window(hwnd);
    if (!w || hwnd == s->desktop_window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(flags & SWP_NOZORDER) && w->parent != HWND_MESSAGE && !reorder(*s, *w, insert_after)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A child's position is in its parent's client area (here: the parent's rectangle).
    const Window* parent = w->style & WS_CHILD ? s->window(w->parent) : nullptr;
    const LONG origin_x = parent ? parent->rect.left : 0;
    const LONG origin_y = parent ? parent->rect.top : 0;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE))
        r = {origin_x + x, origin_y + y, origin_x + x + (r.right - r.left), origin_y + y + (r.bottom - r.top)};
    if (!(flags & SWP_NOSIZE)) r = {r.left, r.top, r.left + std::max(width, 0), r.top + std::max(height, 0)};
    shift_descendants(*s, *w, r.left - w->rect.left, r.top - w->rect.top);
    w->rect = r;
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    return TRUE;
}

BOOL SetWindowDisplayAffinity(HWND hwnd, DWORD affinity) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("SetWindowDisplayAffinity")) {
        SetLastError(*e);
        return FALSE;
    }
    Window* w = s->window(hwnd);
    if (!w || w->style & WS_CHILD) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (affinity != WDA_NONE && affinity != WDA_EXCLUDEFROMCAPTURE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    w->display_affinity = affinity;
    return TRUE;
}

BOOL GetWindowDisplayAffinity(HWND hwnd, DWORD* affinity) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetWindowDisplayAffinity")) {
        SetLastError(*e);
        return FALSE;
    }
    const Window* w = s->window(hwnd);
    if (!w || !affinity) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *affinity = w->display_affinity;
    return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("SetForegroundWindow")) {
        SetLastError(*e);
        return FALSE;
    }
    const Window* w = s->window(hwnd);
    if (!w || hwnd == s->desktop_window || w->parent == HWND_MESSAGE) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    while (w->style & WS_CHILD && s->window(w->parent)) w = s->window(w->parent);
    if (s->foreground != w->hwnd) {
        s->foreground = w->hwnd;
        sim::detail::deliver_win_event(*s, EVENT_SYSTEM_FOREGROUND, w->hwnd, OBJID_WINDOW, CHILDID_SELF);
    }
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF colour) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("CreateSolidBrush")) {
        SetLastError(*e);
        return HBRUSH{};
    }
    const HBRUSH brush{s->next_brush};
    s->next_brush += 4;
    // COLORREF is 0x00BBGGRR; a window's colour is RGBA in little-endian order.
    s->brushes[brush.value] = (colour & 0x00FFFFFFu) | 0xFF000000u;
    return brush;
}

BOOL DeleteObject(HBRUSH brush) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("DeleteObject")) {
        SetLastError(*e);
        return FALSE;
    }
    return s->brushes.erase(brush.value) ? TRUE : FALSE;
}

UINT SendInput(UINT count, const INPUT* inputs, int size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("SendInput")) {
        SetLastError(*e);
        return 0;
    }
    if (size != static_cast<int>(sizeof(INPUT)) || (count > 0 && !inputs)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const sim::Source injected{true, HANDLE{}};
    for (UINT i = 0; i < count; ++i) {
        const INPUT& in = inputs[i];
        if (in.type == INPUT_MOUSE) {
            const MOUSEINPUT& m = in.mi;
            if (m.dwFlags & MOUSEEVENTF_MOVE) {
                POINT to{s->cursor.x + m.dx, s->cursor.y + m.dy};
                if (m.dwFlags & MOUSEEVENTF_ABSOLUTE) {
                    // 0..65535 spans the primary monitor.
                    RECT screen{0, 0, 1920, 1080};
                    for (const auto& monitor : s->monitors)
                        if (monitor.desc.primary) screen = monitor.desc.bounds;
                    const auto scale = [](LONG v, LONG extent) {
                        return static_cast<LONG>((static_cast<std::int64_t>(v) * extent) / 65536);
                    };
                    to = {screen.left + scale(m.dx, screen.right - screen.left),
                          screen.top + scale(m.dy, screen.bottom - screen.top)};
                }
                sim::detail::mouse_input(*s, 0, to, injected);
            }
            USHORT buttons = 0;
            if (m.dwFlags & MOUSEEVENTF_LEFTDOWN) buttons |= RI_MOUSE_LEFT_BUTTON_DOWN;
            if (m.dwFlags & MOUSEEVENTF_LEFTUP) buttons |= RI_MOUSE_LEFT_BUTTON_UP;
            if (m.dwFlags & MOUSEEVENTF_RIGHTDOWN) buttons |= RI_MOUSE_RIGHT_BUTTON_DOWN;
            if (m.dwFlags & MOUSEEVENTF_RIGHTUP) buttons |= RI_MOUSE_RIGHT_BUTTON_UP;
            if (m.dwFlags & MOUSEEVENTF_MIDDLEDOWN) buttons |= RI_MOUSE_MIDDLE_BUTTON_DOWN;
            if (m.dwFlags & MOUSEEVENTF_MIDDLEUP) buttons |= RI_MOUSE_MIDDLE_BUTTON_UP;
            if (buttons) sim::detail::mouse_input(*s, buttons, s->cursor, injected);
        } else if (in.type == INPUT_KEYBOARD) {
            const KEYBDINPUT& k = in.ki;
            const bool up = (k.dwFlags & KEYEVENTF_KEYUP) != 0;
            RAWKEYBOARD key;
            key.MakeCode = k.wScan;
            key.Flags = static_cast<USHORT>((up ? RI_KEY_BREAK : RI_KEY_MAKE) |
                                            ((k.dwFlags & KEYEVENTF_EXTENDEDKEY) ? RI_KEY_E0 : 0));
            key.VKey = (k.dwFlags & KEYEVENTF_UNICODE) ? VK_PACKET : k.wVk;
            key.Message = up ? WM_KEYUP : WM_KEYDOWN;
            sim::detail::keyboard_input(*s, key, HANDLE{});
        } else {
            SetLastError(ERROR_INVALID_PARAMETER);
            return i;
        }
    }
    return count;
}

}  // namespace pavix::win32
