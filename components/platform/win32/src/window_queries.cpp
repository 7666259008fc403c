// Window queries over user32 and the desktop window manager.

#include "real.h"

namespace pavix::win32 {

namespace {

struct EnumContext {
    WNDENUMPROC proc;
    LPARAM lParam;
};

::BOOL CALLBACK enum_trampoline(::HWND hwnd, ::LPARAM context) {
    const auto* c = reinterpret_cast<const EnumContext*>(context);
    return c->proc(real::hwnd(hwnd), c->lParam);
}

}  // namespace

HWND WindowFromPoint(POINT point) noexcept { return real::hwnd(::WindowFromPoint(real::point(point))); }

HWND ChildWindowFromPointEx(HWND parent, POINT client_point, UINT flags) noexcept {
    return real::hwnd(::ChildWindowFromPointEx(real::hwnd(parent), real::point(client_point), flags));
}

BOOL ScreenToClient(HWND hwnd, POINT* point) noexcept {
    if (!point) return FALSE;
    ::POINT p = real::point(*point);
    const ::BOOL ok = ::ScreenToClient(real::hwnd(hwnd), &p);
    if (ok) *point = real::point(p);
    return ok;
}

HWND GetAncestor(HWND hwnd, UINT flags) noexcept { return real::hwnd(::GetAncestor(real::hwnd(hwnd), flags)); }
HWND GetWindow(HWND hwnd, UINT command) noexcept { return real::hwnd(::GetWindow(real::hwnd(hwnd), command)); }
HWND GetDesktopWindow() noexcept { return real::hwnd(::GetDesktopWindow()); }
HWND GetForegroundWindow() noexcept { return real::hwnd(::GetForegroundWindow()); }

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) noexcept {
    return ::GetClassNameW(real::hwnd(hwnd), real::text(buffer), max_count);
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) noexcept {
    return ::GetWindowTextW(real::hwnd(hwnd), real::text(buffer), max_count);
}

int GetWindowTextLengthW(HWND hwnd) noexcept { return ::GetWindowTextLengthW(real::hwnd(hwnd)); }
BOOL IsWindow(HWND hwnd) noexcept { return ::IsWindow(real::hwnd(hwnd)); }
BOOL IsWindowVisible(HWND hwnd) noexcept { return ::IsWindowVisible(real::hwnd(hwnd)); }
BOOL IsIconic(HWND hwnd) noexcept { return ::IsIconic(real::hwnd(hwnd)); }
BOOL IsZoomed(HWND hwnd) noexcept { return ::IsZoomed(real::hwnd(hwnd)); }
BOOL IsWindowEnabled(HWND hwnd) noexcept { return ::IsWindowEnabled(real::hwnd(hwnd)); }

BOOL GetWindowRect(HWND hwnd, RECT* rect) noexcept {
    ::RECT r{};
    if (!rect || !::GetWindowRect(real::hwnd(hwnd), &r)) return FALSE;
    *rect = real::rect(r);
    return TRUE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) noexcept { return ::GetWindowLongPtrW(real::hwnd(hwnd), index); }
int GetDlgCtrlID(HWND hwnd) noexcept { return ::GetDlgCtrlID(real::hwnd(hwnd)); }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid) noexcept {
    ::DWORD p = 0;
    const ::DWORD thread = ::GetWindowThreadProcessId(real::hwnd(hwnd), &p);
    if (pid) *pid = p;
    return thread;
}

BOOL GetGUIThreadInfo(DWORD thread_id, GUITHREADINFO* info) noexcept {
    if (!info || info->cbSize != sizeof(GUITHREADINFO)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ::GUITHREADINFO r{};
    r.cbSize = sizeof r;
    if (!::GetGUIThreadInfo(thread_id, &r)) return FALSE;
    info->flags = r.flags;
    info->hwndActive = real::hwnd(r.hwndActive);
    info->hwndFocus = real::hwnd(r.hwndFocus);
    info->hwndCapture = real::hwnd(r.hwndCapture);
    info->hwndMenuOwner = real::hwnd(r.hwndMenuOwner);
    info->hwndMoveSize = real::hwnd(r.hwndMoveSize);
    info->hwndCaret = real::hwnd(r.hwndCaret);
    info->rcCaret = real::rect(r.rcCaret);
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) noexcept {
    EnumContext context{proc, lParam};
    return ::EnumWindows(&enum_trampoline, reinterpret_cast<::LPARAM>(&context));
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) noexcept {
    EnumContext context{proc, lParam};
    return ::EnumChildWindows(real::hwnd(parent), &enum_trampoline, reinterpret_cast<::LPARAM>(&context));
}

HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) noexcept {
    return real::hwnd(
        ::FindWindowExW(real::hwnd(parent), real::hwnd(child_after), real::text(class_name), real::text(window_name)));
}

HRESULT DwmGetWindowAttribute(HWND hwnd, DWORD attribute, void* value, DWORD size) noexcept {
    if (attribute == DWMWA_EXTENDED_FRAME_BOUNDS && size == sizeof(RECT) && value) {
        ::RECT r{};
        const ::HRESULT hr = ::DwmGetWindowAttribute(real::hwnd(hwnd), attribute, &r, sizeof r);
        if (SUCCEEDED(hr)) *static_cast<RECT*>(value) = real::rect(r);
        return hr;
    }
    return ::DwmGetWindowAttribute(real::hwnd(hwnd), attribute, value, size);
}

BOOL PhysicalToLogicalPointForPerMonitorDPI(HWND hwnd, POINT* point) noexcept {
    if (!point) return FALSE;
    ::POINT p = real::point(*point);
    const ::BOOL ok = ::PhysicalToLogicalPointForPerMonitorDPI(real::hwnd(hwnd), &p);
    if (ok) *point = real::point(p);
    return ok;
}

int GetSystemMetrics(int index) noexcept { return ::GetSystemMetrics(index); }

BOOL GetCursorPos(POINT* point) noexcept {
    ::POINT p{};
    if (!point || !::GetCursorPos(&p)) return FALSE;
    *point = real::point(p);
    return TRUE;
}

BOOL GetLastInputInfo(LASTINPUTINFO* info) noexcept {
    if (!info) return FALSE;
    ::LASTINPUTINFO real_info{};
    real_info.cbSize = info->cbSize == sizeof(LASTINPUTINFO) ? sizeof(::LASTINPUTINFO) : 0;
    if (!::GetLastInputInfo(&real_info)) return FALSE;
    info->dwTime = real_info.dwTime;
    return TRUE;
}

UINT GetDoubleClickTime() noexcept { return ::GetDoubleClickTime(); }

}  // namespace pavix::win32
