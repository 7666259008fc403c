// Classes, our own windows, message queues and sent messages.

#include <algorithm>

#include "state.h"

namespace pavix::win32 {

using sim::detail::current;
using sim::detail::current_tid;
using sim::detail::Queue;
using sim::detail::QueueEntry;
using sim::detail::State;

namespace {

constexpr std::uint64_t kExecutableModule = 0x140000000;

LRESULT hit_test(const sim::detail::Window& w, POINT logical) {
    const double scale = w.dpi_scale > 0 ? w.dpi_scale : 1.0;
    const RECT bounds{static_cast<LONG>(w.rect.left / scale), static_cast<LONG>(w.rect.top / scale),
                      static_cast<LONG>(w.rect.right / scale), static_cast<LONG>(w.rect.bottom / scale)};
    if (!sim::detail::contains(bounds, logical)) return HTNOWHERE;
    for (const auto& region : w.hit_regions)
        if (sim::detail::contains(region.rect, logical)) return region.code;
    return w.hit_default;
}

// Runs a hook or WinEvent callback taken from the queue, unless its hook is
// gone; `lock` is released around the call. Answers whether it ran.
bool run_callback(State& s, std::unique_lock<std::mutex>& lock, QueueEntry& entry) {
    if (auto* h = std::get_if<sim::detail::HookCall>(&entry)) {
        const bool live =
            std::any_of(s.hooks.begin(), s.hooks.end(), [&](const auto& hook) { return hook.hook == h->hook; });
        if (!live) return false;
        lock.unlock();
        h->proc(HC_ACTION, h->wparam, reinterpret_cast<LPARAM>(&h->data));
        lock.lock();
        return true;
    }
    if (auto* e = std::get_if<sim::detail::WinEventCall>(&entry)) {
        const bool live = std::any_of(s.win_event_hooks.begin(), s.win_event_hooks.end(),
                                      [&](const auto& hook) { return hook.hook == e->hook; });
        if (!live) return false;
        lock.unlock();
        e->proc(e->hook, e->event, e->hwnd, e->id_object, e->id_child, e->event_thread, e->time);
        lock.lock();
        return true;
    }
    return false;
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR module_name) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("GetModuleHandleW")) {
        SetLastError(*e);
        return HMODULE{};
    }
    if (module_name) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return HMODULE{};
    }
    return HMODULE{kExecutableModule};
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("RegisterClassExW")) {
        SetLastError(*e);
        return 0;
    }
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string name(wc->lpszClassName);
    auto [it, added] = s->classes.try_emplace(sim::detail::fold(name));
    if (!added) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    it->second = {name, wc->lpfnWndProc, std::nullopt};
    if (const auto brush = s->brushes.find(wc->hbrBackground.value); brush != s->brushes.end())
        it->second.colour = brush->second;
    return static_cast<ATOM>(0xC000 + s->classes.size());
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE, void*) noexcept {
    auto s = current();
    sim::detail::note_thread_uses(s);
    const DWORD tid = current_tid();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("CreateWindowExW")) {
        SetLastError(*e);
        return HWND{};
    }
    auto cls = s->classes.find(sim::detail::fold(sim::detail::from_wide_arg(class_name)));
    if (cls == s->classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return HWND{};
    }
    sim::detail::Window w;
    w.hwnd = HWND{s->next_hwnd};
    s->next_hwnd += 2;
    w.class_name = cls->second.name;
    w.title = sim::detail::from_wide_arg(window_name);
    w.style = style;
    w.ex_style = ex_style;
    w.pid = s->own_pid;
    w.tid = tid;
    w.proc = cls->second.proc;
    if (cls->second.colour) w.colour = *cls->second.colour;
    LONG origin_x = 0, origin_y = 0;
    if (parent == HWND_MESSAGE) {
        w.parent = HWND_MESSAGE;
    } else if (parent) {
        const sim::detail::Window* p = s->window(parent);
        if (!p) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return HWND{};
        }
        if (style & WS_CHILD) {
            w.parent = parent;
            origin_x = p->rect.left;
            origin_y = p->rect.top;
            w.control_id = static_cast<int>(menu.value);
        } else {
            // A top-level window given a parent is owned by that window's
            // top-level window, as on Windows.
            const sim::detail::Window* root = p;
            while (root->style & WS_CHILD && s->window(root->parent)) root = s->window(root->parent);
            w.owner = root->hwnd;
        }
    }
    w.rect = {origin_x + x, origin_y + y, origin_x + x + width, origin_y + y + height};
    s->ensure_queue(tid);
    s->thread_info(tid, s->own_pid);
    const HWND hwnd = w.hwnd;
    auto& list = s->siblings_of(w);
    list.insert(list.begin(), hwnd);
    s->windows.emplace(hwnd, std::move(w));
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("DestroyWindow")) {
        SetLastError(*e);
        return FALSE;
    }
    const sim::detail::Window* w = s->window(hwnd);
    if (!w || hwnd == s->desktop_window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->tid != current_tid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s->destroy_window_locked(hwnd);
    return TRUE;
}

LRESULT DefWindowProcW(HWND, UINT message, WPARAM, LPARAM) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("DefWindowProcW");
    return message == WM_NCCREATE ? TRUE : 0;
}

BOOL GetMessageW(MSG* msg, HWND, UINT, UINT) noexcept {
    auto s = current();
    sim::detail::note_thread_uses(s);
    const DWORD tid = current_tid();
    std::unique_lock lock(s->mutex);
    if (auto e = s->enter("GetMessageW")) {
        SetLastError(*e);
        return -1;
    }
    s->ensure_queue(tid);
    for (;;) {
        Queue* q = s->queue_of(tid);
        q->busy = false;
        s->changed.notify_all();
        s->changed.wait(lock, [&] {
            const Queue* mine = s->queue_of(tid);
            return !mine->entries.empty() && !mine->held;
        });
        q = s->queue_of(tid);
        QueueEntry entry = std::move(q->entries.front());
        q->entries.pop_front();
        q->busy = true;
        if (auto* m = std::get_if<MSG>(&entry)) {
            q->last_time = m->time;
            q->last_pos = m->pt;
            *msg = *m;
            if (m->message != WM_QUIT) return 1;
            q->busy = false;
            s->changed.notify_all();
            return 0;
        }
        // Hook and WinEvent callbacks run inside the wait, as on Windows.
        (void)run_callback(*s, lock, entry);
    }
}

BOOL PeekMessageW(MSG* msg, HWND, UINT, UINT, UINT remove) noexcept {
    auto s = current();
    sim::detail::note_thread_uses(s);
    const DWORD tid = current_tid();
    std::unique_lock lock(s->mutex);
    if (auto e = s->enter("PeekMessageW")) {
        SetLastError(*e);
        return FALSE;
    }
    s->ensure_queue(tid);
    // As on Windows, hook and WinEvent callbacks waiting for this thread run
    // first, whatever the filter.
    for (;;) {
        Queue* q = s->queue_of(tid);
        if (!q || q->held) break;
        const auto callback = std::find_if(q->entries.begin(), q->entries.end(),
                                           [](const QueueEntry& entry) { return !std::holds_alternative<MSG>(entry); });
        if (callback == q->entries.end()) break;
        QueueEntry entry = std::move(*callback);
        q->entries.erase(callback);
        (void)run_callback(*s, lock, entry);
    }
    Queue* q = s->queue_of(tid);
    if (!q) return FALSE;
    for (auto it = q->entries.begin(); it != q->entries.end(); ++it) {
        if (auto* m = std::get_if<MSG>(&*it)) {
            if (msg) *msg = *m;
            if (remove & PM_REMOVE) {
                q->last_time = m->time;
                q->last_pos = m->pt;
                q->entries.erase(it);
                s->changed.notify_all();
            }
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) noexcept {
    if (!msg || !msg->hwnd) return 0;
    auto s = current();
    WNDPROC proc = nullptr;
    {
        std::scoped_lock lock(s->mutex);
        (void)s->enter("DispatchMessageW");
        const sim::detail::Window* w = s->window(msg->hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = w->proc;
    }
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL TranslateMessage(const MSG*) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("TranslateMessage");
    return FALSE;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("PostThreadMessageW")) {
        SetLastError(*e);
        return FALSE;
    }
    if (!s->queue_of(thread_id)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    s->post(thread_id, MSG{HWND{}, message, wParam, lParam, s->tick(), s->cursor});
    return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (auto e = s->enter("PostMessageW")) {
        SetLastError(*e);
        return FALSE;
    }
    const sim::detail::Window* w = s->window(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Windows of simulated programs have no real thread: the message is taken
    // and forgotten, as a program that ignores it would.
    s->post(w->tid, MSG{hwnd, message, wParam, lParam, s->tick(), s->cursor});
    return TRUE;
}

void PostQuitMessage(int exit_code) noexcept {
    auto s = current();
    sim::detail::note_thread_uses(s);
    const DWORD tid = current_tid();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("PostQuitMessage");
    s->ensure_queue(tid);
    s->post(tid, MSG{HWND{}, WM_QUIT, static_cast<WPARAM>(exit_code), 0, s->tick(), s->cursor});
}

LONG GetMessageTime() noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("GetMessageTime");
    const Queue* q = s->queue_of(current_tid());
    return q ? static_cast<LONG>(q->last_time) : 0;
}

DWORD GetMessagePos() noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    (void)s->enter("GetMessagePos");
    const Queue* q = s->queue_of(current_tid());
    const POINT p = q ? q->last_pos : s->cursor;
    return static_cast<DWORD>(static_cast<WORD>(p.x)) | (static_cast<DWORD>(static_cast<WORD>(p.y)) << 16);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout_ms,
                            DWORD_PTR* result) noexcept {
    auto s = current();
    std::unique_lock lock(s->mutex);
    if (auto e = s->enter("SendMessageTimeoutW")) {
        SetLastError(*e);
        return 0;
    }
    const sim::detail::Window* w = s->window(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->proc) {
        // A window of this process: only its own thread is served here.
        if (w->tid != current_tid()) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return 0;
        }
        const WNDPROC proc = w->proc;
        lock.unlock();
        const LRESULT answer = proc(hwnd, message, wParam, lParam);
        if (result) *result = static_cast<DWORD_PTR>(answer);
        return 1;
    }
    const auto process = s->processes.find(w->pid);
    if ((flags & SMTO_ERRORONEXIT) && process != s->processes.end() && process->second.desc.ended) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->hung && (flags & SMTO_ABORTIFHUNG)) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    const std::uint64_t busy = w->hung ? ~std::uint64_t{0} : w->answers_after_ms.value_or(0);
    LRESULT answer = 0;
    if (message == WM_NCHITTEST) answer = hit_test(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    lock.unlock();
    // The caller would have waited this long; the clock moves instead.
    if (busy > timeout_ms) {
        s->clock.advance(std::chrono::milliseconds(timeout_ms));
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    s->clock.advance(std::chrono::milliseconds(busy));
    if (result) *result = static_cast<DWORD_PTR>(answer);
    return 1;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) noexcept {
    auto s = current();
    std::scoped_lock lock(s->mutex);
    if (s->enter("MessageBoxW")) return 0;
    s->message_boxes.push_back({owner, caption ? sim::detail::narrow(caption) : std::string(),
                                text ? sim::detail::narrow(text) : std::string(), type});
    return IDOK;
}

}  // namespace pavix::win32
