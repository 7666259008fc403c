// Processes and tokens, named pipes, package identity, the input desktop,
// keyboard layouts, version resources, monitors, the display configuration,
// screen pixels and the registry.

#include <cstddef>
#include <cstring>

#include "real.h"

#include <ntsecapi.h>  // SystemFunction036 (RtlGenRandom)

#include <algorithm>

namespace pavix::win32 {

static_assert(sizeof(::TOKEN_USER) == sizeof(TOKEN_USER));
static_assert(sizeof(::TOKEN_ELEVATION) == sizeof(TOKEN_ELEVATION));
// The display configuration records are handed to Windows as they are.
static_assert(sizeof(::DISPLAYCONFIG_PATH_INFO) == sizeof(DISPLAYCONFIG_PATH_INFO));
static_assert(sizeof(::DISPLAYCONFIG_MODE_INFO) == sizeof(DISPLAYCONFIG_MODE_INFO));
static_assert(alignof(::DISPLAYCONFIG_MODE_INFO) == alignof(DISPLAYCONFIG_MODE_INFO));
static_assert(sizeof(::DISPLAYCONFIG_DEVICE_INFO_HEADER) == sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER));
static_assert(sizeof(::DISPLAYCONFIG_SOURCE_DEVICE_NAME) == sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME));
static_assert(sizeof(::DISPLAYCONFIG_TARGET_DEVICE_NAME) == sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME));
static_assert(offsetof(::DISPLAYCONFIG_TARGET_DEVICE_NAME, monitorFriendlyDeviceName) ==
              offsetof(DISPLAYCONFIG_TARGET_DEVICE_NAME, monitorFriendlyDeviceName));
static_assert(offsetof(::DISPLAYCONFIG_PATH_INFO, targetInfo) == offsetof(DISPLAYCONFIG_PATH_INFO, targetInfo));

namespace {

::HKEY key(HKEY k) { return real::to<::HKEY>(k); }

struct MonitorContext {
    MONITORENUMPROC proc;
    LPARAM lParam;
};

::BOOL CALLBACK monitor_trampoline(::HMONITOR monitor, ::HDC dc, ::LPRECT rect, ::LPARAM context) {
    const auto* c = reinterpret_cast<const MonitorContext*>(context);
    RECT ours = rect ? real::rect(*rect) : RECT{};
    return c->proc(real::from<HMONITOR>(monitor), real::from<HDC>(dc), &ours, c->lParam);
}

}  // namespace

DWORD GetCurrentProcessId() noexcept { return ::GetCurrentProcessId(); }
DWORD GetCurrentThreadId() noexcept { return ::GetCurrentThreadId(); }

BOOL ProcessPrng(BYTE* data, std::size_t size) noexcept {
    // bcryptprimitives' ProcessPrng (Windows 10 and later); the older
    // RtlGenRandom where it is missing.
    using Prng = ::BOOL(WINAPI*)(::PBYTE, ::SIZE_T);
    static const Prng prng = [] {
        const ::HMODULE module = ::LoadLibraryW(L"bcryptprimitives.dll");
        return module ? reinterpret_cast<Prng>(reinterpret_cast<void*>(::GetProcAddress(module, "ProcessPrng")))
                      : nullptr;
    }();
    if (prng) return prng(data, size);
    while (size > 0) {
        const auto chunk = static_cast<::ULONG>(std::min<std::size_t>(size, 0x10000000));
        if (!::SystemFunction036(data, chunk)) return FALSE;
        data += chunk;
        size -= chunk;
    }
    return TRUE;
}
HANDLE GetCurrentProcess() noexcept { return real::handle(::GetCurrentProcess()); }

HANDLE OpenProcess(ACCESS_MASK access, BOOL inherit, DWORD process_id) noexcept {
    return real::handle(::OpenProcess(access, inherit, process_id));
}

BOOL CloseHandle(HANDLE handle) noexcept { return ::CloseHandle(real::handle(handle)); }

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR name, DWORD* size) noexcept {
    ::DWORD n = size ? *size : 0;
    const ::BOOL ok = ::QueryFullProcessImageNameW(real::handle(process), flags, real::text(name), &n);
    if (size) *size = n;
    return ok;
}

BOOL OpenProcessToken(HANDLE process, ACCESS_MASK access, HANDLE* token) noexcept {
    ::HANDLE t = nullptr;
    const ::BOOL ok = ::OpenProcessToken(real::handle(process), access, &t);
    if (token) *token = real::handle(t);
    return ok;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS information_class, void* information, DWORD length,
                         DWORD* return_length) noexcept {
    ::DWORD n = 0;
    const ::BOOL ok = ::GetTokenInformation(
        real::handle(token), static_cast<::TOKEN_INFORMATION_CLASS>(information_class), information, length, &n);
    if (return_length) *return_length = n;
    return ok;
}

BOOL EqualSid(PSID a, PSID b) noexcept { return ::EqualSid(a, b); }

BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text) noexcept {
    ::LPWSTR block = nullptr;
    const ::BOOL ok = ::ConvertSidToStringSidW(sid, text ? &block : nullptr);
    if (text) *text = reinterpret_cast<LPWSTR>(block);
    return ok;
}

HLOCAL LocalFree(HLOCAL block) noexcept { return ::LocalFree(block); }

BOOL ProcessIdToSessionId(DWORD process_id, DWORD* session_id) noexcept {
    ::DWORD session = 0;
    const ::BOOL ok = ::ProcessIdToSessionId(process_id, &session);
    if (session_id) *session_id = session;
    return ok;
}

HANDLE CreateFileW(LPCWSTR name, ACCESS_MASK access, DWORD share_mode, void* security_attributes, DWORD creation,
                   DWORD flags, HANDLE template_file) noexcept {
    return real::handle(::CreateFileW(real::text(name), access, share_mode,
                                      static_cast<::LPSECURITY_ATTRIBUTES>(security_attributes), creation, flags,
                                      real::handle(template_file)));
}

LONG GetApplicationUserModelId(HANDLE process, UINT32* length, LPWSTR id) noexcept {
    // Windows 8 and later; looked up because the headers here lack it.
    using Fn = ::LONG(WINAPI*)(::HANDLE, ::UINT32*, ::PWSTR);
    static const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetApplicationUserModelId")));
    if (!fn) return static_cast<LONG>(ERROR_NOT_SUPPORTED);
    return fn(real::handle(process), length, real::text(id));
}

BOOL GetNamedPipeServerProcessId(HANDLE pipe, ULONG* server_process_id) noexcept {
    ::ULONG pid = 0;
    const ::BOOL ok = ::GetNamedPipeServerProcessId(real::handle(pipe), &pid);
    if (server_process_id) *server_process_id = pid;
    return ok;
}

LONG GetCurrentPackageFullName(UINT32* length, LPWSTR name) noexcept {
    // Windows 8 and later; looked up because the headers here lack it.
    using Fn = ::LONG(WINAPI*)(::UINT32*, ::PWSTR);
    static const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetCurrentPackageFullName")));
    if (!fn) return static_cast<LONG>(APPMODEL_ERROR_NO_PACKAGE);
    return fn(length, real::text(name));
}

HDESK OpenInputDesktop(DWORD flags, BOOL inherit, ACCESS_MASK access) noexcept {
    return real::from<HDESK>(::OpenInputDesktop(flags, inherit, access));
}

BOOL CloseDesktop(HDESK desktop) noexcept { return ::CloseDesktop(real::to<::HDESK>(desktop)); }

BOOL GetUserObjectInformationW(HDESK object, int index, void* information, DWORD length, DWORD* needed) noexcept {
    ::DWORD n = 0;
    const ::BOOL ok = ::GetUserObjectInformationW(real::to<::HANDLE>(object), index, information, length, &n);
    if (needed) *needed = n;
    return ok;
}

HKL GetKeyboardLayout(DWORD thread_id) noexcept { return real::from<HKL>(::GetKeyboardLayout(thread_id)); }

int ToUnicodeEx(UINT virtual_key, UINT scan_code, const BYTE* key_state, LPWSTR buffer, int buffer_size, UINT flags,
                HKL layout) noexcept {
    return ::ToUnicodeEx(virtual_key, scan_code, key_state, real::text(buffer), buffer_size, flags,
                         real::to<::HKL>(layout));
}

DWORD GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle) noexcept {
    ::DWORD h = 0;
    const ::DWORD size = ::GetFileVersionInfoSizeW(real::text(path), &h);
    if (handle) *handle = h;
    return size;
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD length, void* block) noexcept {
    return ::GetFileVersionInfoW(real::text(path), handle, length, block);
}

BOOL VerQueryValueW(const void* block, LPCWSTR sub_block, void** buffer, UINT* length) noexcept {
    ::UINT n = 0;
    const ::BOOL ok = ::VerQueryValueW(block, real::text(sub_block), buffer, &n);
    if (length) *length = n;
    return ok;
}

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM lParam) noexcept {
    if (!proc) return FALSE;
    MonitorContext context{proc, lParam};
    ::RECT r{};
    if (clip) r = real::rect(*clip);
    return ::EnumDisplayMonitors(real::to<::HDC>(dc), clip ? &r : nullptr, &monitor_trampoline,
                                 reinterpret_cast<::LPARAM>(&context));
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW* info) noexcept {
    if (!info || info->cbSize != sizeof(MONITORINFOEXW)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ::MONITORINFOEXW r{};
    r.cbSize = sizeof r;
    if (!::GetMonitorInfoW(real::to<::HMONITOR>(monitor), &r)) return FALSE;
    info->rcMonitor = real::rect(r.rcMonitor);
    info->rcWork = real::rect(r.rcWork);
    info->dwFlags = r.dwFlags;
    static_assert(sizeof(r.szDevice) == sizeof(info->szDevice));
    std::memcpy(info->szDevice, r.szDevice, sizeof(info->szDevice));
    return TRUE;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) noexcept {
    return real::from<HMONITOR>(::MonitorFromPoint(real::point(point), flags));
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpi_x, UINT* dpi_y) noexcept {
    ::UINT x = 0, y = 0;
    const ::HRESULT hr =
        ::GetDpiForMonitor(real::to<::HMONITOR>(monitor), static_cast<::MONITOR_DPI_TYPE>(type), &x, &y);
    if (dpi_x) *dpi_x = x;
    if (dpi_y) *dpi_y = y;
    return hr;
}

LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) noexcept {
    return ::GetDisplayConfigBufferSizes(flags, path_count, mode_count);
}

LONG QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* paths, UINT32* mode_count,
                        DISPLAYCONFIG_MODE_INFO* modes, void* current_topology) noexcept {
    return ::QueryDisplayConfig(flags, path_count, reinterpret_cast<::DISPLAYCONFIG_PATH_INFO*>(paths), mode_count,
                                reinterpret_cast<::DISPLAYCONFIG_MODE_INFO*>(modes),
                                static_cast<::DISPLAYCONFIG_TOPOLOGY_ID*>(current_topology));
}

LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) noexcept {
    return ::DisplayConfigGetDeviceInfo(reinterpret_cast<::DISPLAYCONFIG_DEVICE_INFO_HEADER*>(request));
}

BOOL grab_screen_area(const RECT& area, std::vector<BYTE>& bgra) noexcept {
    bgra.clear();
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ::HDC screen = ::GetDC(nullptr);
    if (!screen) return FALSE;
    ::HDC memory = ::CreateCompatibleDC(screen);
    ::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ::HBITMAP bitmap = memory ? ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    ::BOOL copied = FALSE;
    if (bitmap && bits) {
        ::HGDIOBJ previous = ::SelectObject(memory, bitmap);
        copied = ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
        ::SelectObject(memory, previous);
        if (copied) {
            try {
                const auto* p = static_cast<const BYTE*>(bits);
                bgra.assign(p, p + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
                for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 0xFF;  // GDI leaves alpha undefined
            } catch (...) {
                bgra.clear();
                copied = FALSE;
            }
        }
    }
    if (bitmap) ::DeleteObject(bitmap);
    if (memory) ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return copied;
}

LSTATUS RegOpenKeyExW(HKEY k, LPCWSTR sub_key, DWORD options, REGSAM access, HKEY* result) noexcept {
    ::HKEY out = nullptr;
    const ::LSTATUS status = ::RegOpenKeyExW(key(k), real::text(sub_key), options, access, &out);
    if (result) *result = real::from<HKEY>(out);
    return status;
}

LSTATUS RegCreateKeyExW(HKEY k, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options, REGSAM access,
                        void* security, HKEY* result, DWORD* disposition) noexcept {
    ::HKEY out = nullptr;
    ::DWORD d = 0;
    const ::LSTATUS status = ::RegCreateKeyExW(key(k), real::text(sub_key), reserved, real::text(class_name), options,
                                               access, static_cast<::LPSECURITY_ATTRIBUTES>(security), &out, &d);
    if (result) *result = real::from<HKEY>(out);
    if (disposition) *disposition = d;
    return status;
}

LSTATUS RegCloseKey(HKEY k) noexcept { return ::RegCloseKey(key(k)); }

LSTATUS RegQueryValueExW(HKEY k, LPCWSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* data_size) noexcept {
    ::DWORD t = 0, n = data_size ? *data_size : 0;
    const ::LSTATUS status = ::RegQueryValueExW(key(k), real::text(value_name), reinterpret_cast<::LPDWORD>(reserved),
                                                &t, data, data_size ? &n : nullptr);
    if (type) *type = t;
    if (data_size) *data_size = n;
    return status;
}

LSTATUS RegSetValueExW(HKEY k, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD data_size) noexcept {
    return ::RegSetValueExW(key(k), real::text(value_name), reserved, type, data, data_size);
}

LSTATUS RegDeleteValueW(HKEY k, LPCWSTR value_name) noexcept {
    return ::RegDeleteValueW(key(k), real::text(value_name));
}

LSTATUS RegDeleteKeyW(HKEY k, LPCWSTR sub_key) noexcept { return ::RegDeleteKeyW(key(k), real::text(sub_key)); }

LSTATUS RegEnumKeyExW(HKEY k, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved, LPWSTR class_name,
                      DWORD* class_size, FILETIME* last_write) noexcept {
    ::DWORD n = name_size ? *name_size : 0, c = class_size ? *class_size : 0;
    ::FILETIME ft{};
    const ::LSTATUS status =
        ::RegEnumKeyExW(key(k), index, real::text(name), &n, reinterpret_cast<::LPDWORD>(reserved),
                        real::text(class_name), class_size ? &c : nullptr, last_write ? &ft : nullptr);
    if (name_size) *name_size = n;
    if (class_size) *class_size = c;
    if (last_write) *last_write = {ft.dwLowDateTime, ft.dwHighDateTime};
    return status;
}

LSTATUS RegEnumValueW(HKEY k, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size) noexcept {
    ::DWORD n = name_size ? *name_size : 0, t = 0, d = data_size ? *data_size : 0;
    const ::LSTATUS status = ::RegEnumValueW(key(k), index, real::text(name), &n, reinterpret_cast<::LPDWORD>(reserved),
                                             &t, data, data_size ? &d : nullptr);
    if (name_size) *name_size = n;
    if (type) *type = t;
    if (data_size) *data_size = d;
    return status;
}

std::int16_t GetKeyState(int virtual_key) noexcept { return ::GetKeyState(virtual_key); }

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) noexcept {
    return ::MessageBoxW(real::hwnd(owner), real::text(text), real::text(caption), type);
}

}  // namespace pavix::win32
