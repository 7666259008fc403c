// Classes, windows, message queues, hooks and errors over user32.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "real.h"

namespace pavix::win32 {

namespace {

// Windows calls one real procedure per class; it finds ours by the class atom.
std::mutex g_procs_mutex;
std::map<ATOM, WNDPROC> g_window_procs;                 // guarded by g_procs_mutex
std::map<::HWINEVENTHOOK, WINEVENTPROC> g_event_procs;  // guarded by g_procs_mutex
thread_local HOOKPROC t_mouse_hook_proc = nullptr;      // low-level hooks call back on their own thread

WNDPROC window_proc_of(::HWND hwnd) {
    const auto atom = static_cast<ATOM>(::GetClassWord(hwnd, GCW_ATOM));
    std::scoped_lock lock(g_procs_mutex);
    const auto it = g_window_procs.find(atom);
    return it == g_window_procs.end() ? nullptr : it->second;
}

LRESULT CALLBACK window_trampoline(::HWND hwnd, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
    if (const WNDPROC proc = window_proc_of(hwnd))
        return proc(real::hwnd(hwnd), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

static_assert(sizeof(::MSLLHOOKSTRUCT) == sizeof(MSLLHOOKSTRUCT));
static_assert(offsetof(::MSLLHOOKSTRUCT, time) == offsetof(MSLLHOOKSTRUCT, time));
static_assert(offsetof(::MSLLHOOKSTRUCT, dwExtraInfo) == offsetof(MSLLHOOKSTRUCT, dwExtraInfo));

// The hook data has our layout, so the real lParam goes through unchanged and
// CallNextHookEx gets back exactly what Windows passed.
LRESULT CALLBACK mouse_hook_trampoline(int code, ::WPARAM wParam, ::LPARAM lParam) {
    if (t_mouse_hook_proc) return t_mouse_hook_proc(code, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK event_trampoline(::HWINEVENTHOOK hook, ::DWORD event, ::HWND hwnd, ::LONG id_object, ::LONG id_child,
                               ::DWORD event_thread, ::DWORD time) {
    WINEVENTPROC proc = nullptr;
    {
        std::scoped_lock lock(g_procs_mutex);
        const auto it = g_event_procs.find(hook);
        if (it != g_event_procs.end()) proc = it->second;
    }
    if (proc) proc(real::from<HWINEVENTHOOK>(hook), event, real::hwnd(hwnd), id_object, id_child, event_thread, time);
}

::MSG to_real(const MSG& m) {
    ::MSG r{};
    r.hwnd = real::hwnd(m.hwnd);
    r.message = m.message;
    r.wParam = static_cast<::WPARAM>(m.wParam);
    r.lParam = static_cast<::LPARAM>(m.lParam);
    r.time = m.time;
    r.pt = real::point(m.pt);
    return r;
}

MSG from_real(const ::MSG& r) {
    return MSG{real::hwnd(r.hwnd), r.message, static_cast<WPARAM>(r.wParam), static_cast<LPARAM>(r.lParam), r.time,
               real::point(r.pt)};
}

}  // namespace

DWORD GetLastError() noexcept { return ::GetLastError(); }
void SetLastError(DWORD error) noexcept { ::SetLastError(error); }

std::string system_message_text(HRESULT code) {
    wchar_t* buffer = nullptr;
    const ::DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<::DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer) {
        std::u16string wide(reinterpret_cast<const char16_t*>(buffer), n);
        while (!wide.empty() && (wide.back() == u'\r' || wide.back() == u'\n' || wide.back() == u' ')) wide.pop_back();
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(wide.data()),
                                                static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
        text.resize(bytes > 0 ? bytes : 0);
        if (bytes > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(wide.data()),
                                  static_cast<int>(wide.size()), text.data(), bytes, nullptr, nullptr);
    }
    if (buffer) ::LocalFree(buffer);
    return text;
}

platform::Clock& input_clock() noexcept { return platform::system_clock(); }

DWORD GetTickCount() noexcept { return ::GetTickCount(); }

HMODULE GetModuleHandleW(LPCWSTR module_name) noexcept {
    return real::from<HMODULE>(::GetModuleHandleW(real::text(module_name)));
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) noexcept {
    if (!wc || !wc->lpfnWndProc) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ::WNDCLASSEXW r{};
    r.cbSize = sizeof r;
    r.style = wc->style;
    r.lpfnWndProc = &window_trampoline;
    r.cbClsExtra = wc->cbClsExtra;
    r.cbWndExtra = wc->cbWndExtra;
    r.hInstance = real::to<::HINSTANCE>(wc->hInstance);
    r.hIcon = real::to<::HICON>(wc->hIcon);
    r.hCursor = real::to<::HCURSOR>(wc->hCursor);
    r.hbrBackground = real::to<::HBRUSH>(wc->hbrBackground);
    r.lpszMenuName = real::text(wc->lpszMenuName);
    r.lpszClassName = real::text(wc->lpszClassName);
    r.hIconSm = real::to<::HICON>(wc->hIconSm);
    // The procedure is known before the first window of the class can exist.
    std::scoped_lock lock(g_procs_mutex);
    const ::ATOM atom = ::RegisterClassExW(&r);
    if (atom) g_window_procs[atom] = wc->lpfnWndProc;
    return atom;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) noexcept {
    return real::hwnd(::CreateWindowExW(ex_style, real::text(class_name), real::text(window_name), style, x, y, width,
                                        height, real::hwnd(parent), real::to<::HMENU>(menu),
                                        real::to<::HINSTANCE>(instance), param));
}

BOOL DestroyWindow(HWND hwnd) noexcept { return ::DestroyWindow(real::hwnd(hwnd)); }

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags) noexcept {
    // The HWND_ values are the same numbers on both sides.
    return ::SetWindowPos(real::hwnd(hwnd), real::hwnd(insert_after), x, y, width, height, flags);
}

BOOL SetForegroundWindow(HWND hwnd) noexcept { return ::SetForegroundWindow(real::hwnd(hwnd)); }

BOOL SetWindowDisplayAffinity(HWND hwnd, DWORD affinity) noexcept {
    return ::SetWindowDisplayAffinity(real::hwnd(hwnd), affinity);
}

BOOL GetWindowDisplayAffinity(HWND hwnd, DWORD* affinity) noexcept {
    ::DWORD value = 0;
    const ::BOOL ok = ::GetWindowDisplayAffinity(real::hwnd(hwnd), &value);
    if (affinity) *affinity = value;
    return ok;
}

HBRUSH CreateSolidBrush(COLORREF colour) noexcept { return real::from<HBRUSH>(::CreateSolidBrush(colour)); }
BOOL DeleteObject(HBRUSH brush) noexcept { return ::DeleteObject(real::to<::HBRUSH>(brush)); }

static_assert(sizeof(::INPUT) == sizeof(INPUT));
static_assert(offsetof(::INPUT, mi) == offsetof(INPUT, mi));
static_assert(sizeof(::MOUSEINPUT) == sizeof(MOUSEINPUT));
static_assert(offsetof(::MOUSEINPUT, dwExtraInfo) == offsetof(MOUSEINPUT, dwExtraInfo));
static_assert(sizeof(::KEYBDINPUT) == sizeof(KEYBDINPUT));
static_assert(offsetof(::KEYBDINPUT, time) == offsetof(KEYBDINPUT, time));

UINT SendInput(UINT count, const INPUT* inputs, int size) noexcept {
    if (size != static_cast<int>(sizeof(INPUT))) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The records have the Windows layout (checked above).
    return ::SendInput(count, reinterpret_cast<::LPINPUT>(const_cast<INPUT*>(inputs)), sizeof(::INPUT));
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return ::DefWindowProcW(real::hwnd(hwnd), message, static_cast<::WPARAM>(wParam), static_cast<::LPARAM>(lParam));
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) noexcept {
    ::MSG r{};
    const ::BOOL answer = ::GetMessageW(&r, real::hwnd(hwnd), filter_min, filter_max);
    if (msg && answer != -1) *msg = from_real(r);
    return answer;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) noexcept {
    ::MSG r{};
    const ::BOOL answer = ::PeekMessageW(&r, real::hwnd(hwnd), filter_min, filter_max, remove);
    if (msg && answer) *msg = from_real(r);
    return answer;
}

LRESULT DispatchMessageW(const MSG* msg) noexcept {
    if (!msg) return 0;
    const ::MSG r = to_real(*msg);
    return ::DispatchMessageW(&r);
}

BOOL TranslateMessage(const MSG* msg) noexcept {
    if (!msg) return FALSE;
    const ::MSG r = to_real(*msg);
    return ::TranslateMessage(&r);
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return ::PostThreadMessageW(thread_id, message, static_cast<::WPARAM>(wParam), static_cast<::LPARAM>(lParam));
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return ::PostMessageW(real::hwnd(hwnd), message, static_cast<::WPARAM>(wParam), static_cast<::LPARAM>(lParam));
}

void PostQuitMessage(int exit_code) noexcept { ::PostQuitMessage(exit_code); }
LONG GetMessageTime() noexcept { return ::GetMessageTime(); }
DWORD GetMessagePos() noexcept { return ::GetMessagePos(); }

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout_ms,
                            DWORD_PTR* result) noexcept {
    ::DWORD_PTR answer = 0;
    const ::LRESULT sent = ::SendMessageTimeoutW(real::hwnd(hwnd), message, static_cast<::WPARAM>(wParam),
                                                 static_cast<::LPARAM>(lParam), flags, timeout_ms, &answer);
    if (result) *result = answer;
    return sent;
}

HHOOK SetWindowsHookExW(int id_hook, HOOKPROC proc, HINSTANCE module, DWORD thread_id) noexcept {
    if (id_hook != WH_MOUSE_LL || !proc || thread_id != 0 || t_mouse_hook_proc) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return HHOOK{};
    }
    t_mouse_hook_proc = proc;
    const ::HHOOK hook = ::SetWindowsHookExW(WH_MOUSE_LL, &mouse_hook_trampoline, real::to<::HINSTANCE>(module), 0);
    if (!hook) t_mouse_hook_proc = nullptr;
    return real::from<HHOOK>(hook);
}

BOOL UnhookWindowsHookEx(HHOOK hook) noexcept {
    const ::BOOL removed = ::UnhookWindowsHookEx(real::to<::HHOOK>(hook));
    if (removed) t_mouse_hook_proc = nullptr;
    return removed;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) noexcept {
    return ::CallNextHookEx(real::to<::HHOOK>(hook), code, static_cast<::WPARAM>(wParam),
                            static_cast<::LPARAM>(lParam));
}

HWINEVENTHOOK SetWinEventHook(DWORD event_min, DWORD event_max, HMODULE module, WINEVENTPROC proc, DWORD process_id,
                              DWORD thread_id, DWORD flags) noexcept {
    if (!proc) return HWINEVENTHOOK{};
    // Held across the call: an event for the new hook waits until it is known.
    std::scoped_lock lock(g_procs_mutex);
    const ::HWINEVENTHOOK hook = ::SetWinEventHook(event_min, event_max, real::to<::HMODULE>(module), &event_trampoline,
                                                   process_id, thread_id, flags);
    if (hook) g_event_procs[hook] = proc;
    return real::from<HWINEVENTHOOK>(hook);
}

BOOL UnhookWinEvent(HWINEVENTHOOK hook) noexcept {
    const auto real_hook = real::to<::HWINEVENTHOOK>(hook);
    const ::BOOL removed = ::UnhookWinEvent(real_hook);
    std::scoped_lock lock(g_procs_mutex);
    if (removed) g_event_procs.erase(real_hook);
    return removed;
}

}  // namespace pavix::win32
