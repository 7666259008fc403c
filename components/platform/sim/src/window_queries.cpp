// Window queries.

#include <algorithm>
#include <cmath>

#include "state.h"

namespace pavix::win32 {

using sim::GuiThreadDesc;
using sim::detail::current;
using sim::detail::State;
using sim::detail::Window;

namespace {

bool is_real_window(const State& s, HWND hwnd) { return hwnd && hwnd != s.desktop_window && s.window(hwnd); }

bool visible_chain(const State& s, const Window& w) {
    for (const Window* cur = &w; cur; cur = is_real_window(s, cur->parent) ? s.window(cur->parent) : nullptr)
        if (!(cur->style & WS_VISIBLE)) return false;
    return true;
}

bool hit_testable(const Window& w) {
    const bool click_through = (w.ex_style & WS_EX_LAYERED) && (w.ex_style & WS_EX_TRANSPARENT);
    return (w.style & WS_VISIBLE) && !(w.style & WS_MINIMIZE) && !w.cloaked && !click_through;
}

// Reads a window under the lock, failing with ERROR_INVALID_WINDOW_HANDLE.
const Window* lookup(State& s, HWND hwnd, std::string_view function, bool& failed) {
    failed = false;
    if (auto e = s.enter(function)) {
        SetLastError(*e);
        failed = true;
        return nullptr;
    }
    const Window* w = s.window(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        failed = true;
    }
    return w;
}

void collect_descendants(const State& s, const Window& w, std::vector<HWND>& out) {
    for (HWND child : w.children) {
        out.push_back(child);
        if (const Window* c = s.window(child)) collect_descendants(s, *c, out);
    }
}

}  // namespace

HWND WindowFromPoint(POINT point) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("WindowFromPoint")) {
        SetLastError(*e);
        return HWND{};
    }
    for (HWND top : s->top_level) {
        const Window* w = s->window(top);
        if (!w || !hit_testable(*w) || !sim::detail::contains(w->rect, point)) continue;
        // Descend to the deepest visible child; a disabled child leaves its parent as the answer.
        const Window* current_window = w;
        for (bool descended = true; descended;) {
            descended = false;
            for (HWND child : current_window->children) {
                const Window* c = s->window(child);
                if (c && hit_testable(*c) && sim::detail::contains(c->rect, point)) {
                    if (c->style & WS_DISABLED) break;
                    current_window = c;
                    descended = true;
                    break;
                }
            }
        }
        return current_window->hwnd;
    }
    return HWND{};
}

HWND ChildWindowFromPointEx(HWND parent, POINT client_point, UINT flags) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* p = lookup(*s, parent, "ChildWindowFromPointEx", failed);
    if (failed) return HWND{};
    const POINT screen{client_point.x + p->rect.left, client_point.y + p->rect.top};
    if (!sim::detail::contains(p->rect, screen)) return HWND{};
    for (HWND child : p->children) {
        const Window* c = s->window(child);
        if (!c) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->ex_style & WS_EX_TRANSPARENT)) continue;
        if (sim::detail::contains(c->rect, screen)) return child;
    }
    return parent;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "ScreenToClient", failed);
    if (failed || !point) return FALSE;
    point->x -= w->rect.left;
    point->y -= w->rect.top;
    return TRUE;
}

HWND GetAncestor(HWND hwnd, UINT flags) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "GetAncestor", failed);
    if (failed || hwnd == s->desktop_window || w->parent == HWND_MESSAGE) return HWND{};
    if (flags == GA_PARENT) return is_real_window(*s, w->parent) ? w->parent : s->desktop_window;
    const Window* root = w;
    while (is_real_window(*s, root->parent)) root = s->window(root->parent);
    if (flags == GA_ROOT) return root->hwnd;
    if (flags == GA_ROOTOWNER) {
        for (int guard = 0; guard < 64 && is_real_window(*s, root->owner); ++guard) root = s->window(root->owner);
        return root->hwnd;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return HWND{};
}

HWND GetWindow(HWND hwnd, UINT command) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "GetWindow", failed);
    if (failed) return HWND{};
    if (command == GW_OWNER) return is_real_window(*s, w->owner) ? w->owner : HWND{};
    if (hwnd == s->desktop_window) {
        // The desktop's children are the top-level windows, topmost first.
        if (command == GW_CHILD) return s->top_level.empty() ? HWND{} : s->top_level.front();
        return HWND{};
    }
    if (command == GW_CHILD) return w->children.empty() ? HWND{} : w->children.front();
    const auto& list = s->siblings_of(*w);
    const auto at = std::find(list.begin(), list.end(), hwnd);
    switch (command) {
        case GW_HWNDFIRST:
            return list.empty() ? HWND{} : list.front();
        case GW_HWNDLAST:
            return list.empty() ? HWND{} : list.back();
        case GW_HWNDNEXT:
            return (at == list.end() || at + 1 == list.end()) ? HWND{} : *(at + 1);
        case GW_HWNDPREV:
            return (at == list.end() || at == list.begin()) ? HWND{} : *(at - 1);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return HWND{};
    }
}

HWND GetDesktopWindow() noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("GetDesktopWindow");
    return s->desktop_window;
}

HWND GetForegroundWindow() noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (s->enter("GetForegroundWindow")) return HWND{};
    return s->foreground;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "GetClassNameW", failed);
    if (failed) return 0;
    return sim::detail::copy_out(w->class_name, buffer, max_count);
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "GetWindowTextW", failed);
    if (failed) {
        if (buffer && max_count > 0) buffer[0] = u'\0';
        return 0;
    }
    return sim::detail::copy_out(w->title, buffer, max_count);
}

int GetWindowTextLengthW(HWND hwnd) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "GetWindowTextLengthW", failed);
    return failed ? 0 : static_cast<int>(w->title.size());
}

BOOL IsWindow(HWND hwnd) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("IsWindow");
    return s->window(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "IsWindowVisible", failed);
    return !failed && visible_chain(*s, *w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "IsIconic", failed);
    return !failed && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "IsZoomed", failed);
    return !failed && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "IsWindowEnabled", failed);
    return !failed && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "GetWindowRect", failed);
    if (failed || !rect) return FALSE;
    *rect = w->rect;
    return TRUE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "GetWindowLongPtrW", failed);
    if (failed) return 0;
    switch (index) {
        case GWL_STYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(w->ex_style));
        case GWLP_ID:
            return w->control_id;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

int GetDlgCtrlID(HWND hwnd) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "GetDlgCtrlID", failed);
    return failed || !is_real_window(*s, w->parent) ? 0 : w->control_id;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "GetWindowThreadProcessId", failed);
    if (failed) return 0;
    if (pid) *pid = w->pid;
    return w->tid;
}

BOOL GetGUIThreadInfo(DWORD thread_id, GUITHREADINFO* info) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetGUIThreadInfo")) {
        SetLastError(*e);
        return FALSE;
    }
    if (!info || info->cbSize != sizeof(GUITHREADINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (thread_id == 0) {
        const Window* fg = s->window(s->foreground);
        if (!fg) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        thread_id = fg->tid;
    }
    const auto it = s->threads.find(thread_id);
    if (it == s->threads.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const GuiThreadDesc& g = it->second.gui;
    info->flags = 0;
    info->hwndActive = g.active;
    info->hwndFocus = g.focus;
    info->hwndCapture = g.capture;
    info->hwndMenuOwner = g.menu_owner;
    info->hwndMoveSize = HWND{};
    info->hwndCaret = g.caret;
    info->rcCaret = g.caret_rect;
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) noexcept {
    auto s = current();
    std::vector<HWND> list;
    {
        std::scoped_lock lock(s->mutex);
        if (auto e = s->enter("EnumWindows")) {
            SetLastError(*e);
            return FALSE;
        }
        for (HWND hwnd : s->top_level)
            if (const Window* w = s->window(hwnd); w && w->enumerated) list.push_back(hwnd);
    }
    for (HWND hwnd : list)
        if (!proc(hwnd, lParam)) return FALSE;
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) noexcept {
    auto s = current();
    std::vector<HWND> list;
    {
        std::scoped_lock lock(s->mutex);
        bool failed = false;
        const Window* w = lookup(*s, parent, "EnumChildWindows", failed);
        if (failed) return FALSE;
        collect_descendants(*s, *w, list);
    }
    for (HWND hwnd : list)
        if (!proc(hwnd, lParam)) return FALSE;
    return TRUE;
}

HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("FindWindowExW")) {
        SetLastError(*e);
        return HWND{};
    }
    const std::vector<HWND>* list = &s->top_level;
    if (parent == HWND_MESSAGE) {
        list = &s->message_only;
    } else if (parent && parent != s->desktop_window) {
        const Window* p = s->window(parent);
        if (!p) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return HWND{};
        }
        list = &p->children;
    }
    auto it = list->begin();
    if (child_after) {
        it = std::find(list->begin(), list->end(), child_after);
        if (it == list->end()) return HWND{};
        ++it;
    }
    for (; it != list->end(); ++it) {
        const Window* w = s->window(*it);
        if (!w) continue;
        if (class_name && !sim::detail::equal_folded(w->class_name, class_name)) continue;
        if (window_name && w->title != std::u16string_view(window_name)) continue;
        return *it;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return HWND{};
}

HRESULT DwmGetWindowAttribute(HWND hwnd, DWORD attribute, void* value, DWORD size) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("DwmGetWindowAttribute")) return HRESULT_FROM_WIN32(*e);
    const Window* w = s->window(hwnd);
    if (!w) return E_HANDLE;
    if (w->dwm_fails) return E_FAIL;
    if (attribute == DWMWA_EXTENDED_FRAME_BOUNDS && value && size == sizeof(RECT)) {
        *static_cast<RECT*>(value) = w->frame.value_or(w->rect);
        return S_OK;
    }
    if (attribute == DWMWA_CLOAKED && value && size == sizeof(DWORD)) {
        *static_cast<DWORD*>(value) = w->cloaked ? 1u : 0u;  // DWM_CLOAKED_APP
        return S_OK;
    }
    return E_INVALIDARG;
}

BOOL PhysicalToLogicalPointForPerMonitorDPI(HWND hwnd, POINT* point) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    bool failed = false;
    const Window* w = lookup(*s, hwnd, "PhysicalToLogicalPointForPerMonitorDPI", failed);
    if (failed || !point || w->dpi_conversion_fails) return FALSE;
    const double scale = w->dpi_scale > 0 ? w->dpi_scale : 1.0;
    point->x = static_cast<LONG>(std::lround(point->x / scale));
    point->y = static_cast<LONG>(std::lround(point->y / scale));
    return TRUE;
}

int GetSystemMetrics(int index) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("GetSystemMetrics");
    if (auto it = s->metrics.find(index); it != s->metrics.end()) return it->second;
    RECT virtual_screen{};
    RECT primary{};
    for (const auto& m : s->monitors) {
        const RECT& r = m.desc.bounds;
        if (m.desc.primary) primary = r;
        virtual_screen = {std::min(virtual_screen.left, r.left), std::min(virtual_screen.top, r.top),
                          std::max(virtual_screen.right, r.right), std::max(virtual_screen.bottom, r.bottom)};
    }
    switch (index) {
        case SM_CXSCREEN:
            return primary.right - primary.left;
        case SM_CYSCREEN:
            return primary.bottom - primary.top;
        case SM_XVIRTUALSCREEN:
            return virtual_screen.left;
        case SM_YVIRTUALSCREEN:
            return virtual_screen.top;
        case SM_CXVIRTUALSCREEN:
            return virtual_screen.right - virtual_screen.left;
        case SM_CYVIRTUALSCREEN:
            return virtual_screen.bottom - virtual_screen.top;
        case SM_CMONITORS:
            return static_cast<int>(s->monitors.size());
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 4;
        default:
            return 0;
    }
}

BOOL GetCursorPos(POINT* point) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetCursorPos")) {
        SetLastError(*e);
        return FALSE;
    }
    if (!point) return FALSE;
    *point = s->cursor;
    return TRUE;
}

BOOL GetLastInputInfo(LASTINPUTINFO* info) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetLastInputInfo")) {
        SetLastError(*e);
        return FALSE;
    }
    if (!info || info->cbSize != sizeof(LASTINPUTINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwTime = s->last_input_tick;
    return TRUE;
}

UINT GetDoubleClickTime() noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("GetDoubleClickTime");
    return 500;
}

}  // namespace pavix::win32
