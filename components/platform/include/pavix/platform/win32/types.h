#pragma once
// pavix::win32: our own declarations of the Windows APIs that the capture
// code calls, written from their documented behaviour. The capture code reads
// as the Windows code it is; on Windows these functions forward to the real
// ones, on Linux the simulated desktop answers them.
//
// Handles are opaque 64-bit values of distinct types, so a window cannot be
// passed where a hook is expected. Records that Windows hands out as bytes
// (raw input, hook data) keep the exact 64-bit Windows layout.
//
// Include these headers before <windows.h>: the Windows headers define most
// of these names as macros.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pavix::win32 {

using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using BOOLEAN = std::uint8_t;
using CHAR = char;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using USAGE = std::uint16_t;
using WCHAR = char16_t;
using INT = int;
using UINT = std::uint32_t;
using UINT32 = std::uint32_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using NTSTATUS = std::int32_t;
using LSTATUS = std::int32_t;
using ACCESS_MASK = std::uint32_t;
using REGSAM = std::uint32_t;
using LONG_PTR = std::int64_t;
using ULONG_PTR = std::uint64_t;
using DWORD_PTR = std::uint64_t;
using UINT_PTR = std::uint64_t;
using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using PSID = void*;
using ATOM = std::uint16_t;

// An opaque handle: a 64-bit value that is 0 when absent.
template <class Tag>
struct Handle {
    std::uint64_t value = 0;

    constexpr Handle() = default;
    constexpr explicit Handle(std::uint64_t v) noexcept : value(v) {}
    constexpr explicit operator bool() const noexcept { return value != 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
    friend constexpr auto operator<=>(Handle, Handle) = default;
};

using HWND = Handle<struct HwndTag>;
using HANDLE = Handle<struct HandleTag>;  // processes, tokens, raw input devices
using HINSTANCE = Handle<struct HinstanceTag>;
using HMODULE = HINSTANCE;
using HHOOK = Handle<struct HhookTag>;
using HWINEVENTHOOK = Handle<struct HwineventhookTag>;
using HRAWINPUT = Handle<struct HrawinputTag>;
using HMONITOR = Handle<struct HmonitorTag>;
using HDC = Handle<struct HdcTag>;
using HKL = Handle<struct HklTag>;
using HKEY = Handle<struct HkeyTag>;
using HDESK = Handle<struct HdeskTag>;
using HICON = Handle<struct HiconTag>;
using HCURSOR = Handle<struct HcursorTag>;
using HBRUSH = Handle<struct HbrushTag>;
using HMENU = Handle<struct HmenuTag>;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// (HANDLE)-1: the pseudo-handle of GetCurrentProcess and the "no handle" of
// several calls, as on Windows.
inline constexpr HANDLE INVALID_HANDLE_VALUE{~std::uint64_t{0}};

struct POINT {
    LONG x = 0;
    LONG y = 0;
    friend constexpr bool operator==(const POINT&, const POINT&) = default;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    friend constexpr bool operator==(const RECT&, const RECT&) = default;
};

struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};
    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

// Error values of GetLastError and the registry calls.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr DWORD ERROR_BAD_FILE_TYPE = 222;
inline constexpr DWORD ERROR_PIPE_BUSY = 231;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_INVALID_SID = 1337;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_INVALID_HOOK_HANDLE = 1404;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_HOOK_NEEDS_HMOD = 1428;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD APPMODEL_ERROR_NO_PACKAGE = 15700;
inline constexpr DWORD APPMODEL_ERROR_NO_APPLICATION = 15703;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// The calling thread's last error (thread-local, as on Windows).
DWORD GetLastError() noexcept;
void SetLastError(DWORD error) noexcept;

// HRESULT_FROM_WIN32: 0 and negative values stay as they are; any other value
// becomes 0x8007xxxx with its low 16 bits.
[[nodiscard]] constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) noexcept {
    const auto as_signed = static_cast<HRESULT>(error);
    if (as_signed <= 0) return as_signed;
    return static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

// The system's message for an HRESULT, without trailing line breaks; empty
// when Windows has none. (FormatMessageW with FORMAT_MESSAGE_FROM_SYSTEM.)
[[nodiscard]] std::string system_message_text(HRESULT code);

}  // namespace pavix::win32

template <class Tag>
struct std::hash<pavix::win32::Handle<Tag>> {
    std::size_t operator()(pavix::win32::Handle<Tag> h) const noexcept { return std::hash<std::uint64_t>{}(h.value); }
};
