#pragma once
// Processes, threads, handles, access tokens and their SIDs as text, the
// client end of a named pipe and its server, and the package identity of
// this process.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

inline constexpr ACCESS_MASK PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr ACCESS_MASK PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr ACCESS_MASK TOKEN_QUERY = 0x0008;
inline constexpr ACCESS_MASK GENERIC_READ = 0x80000000;
inline constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000;

// CreateFileW: the creation disposition and the flags a pipe client uses.
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD SECURITY_SQOS_PRESENT = 0x00100000;
inline constexpr DWORD SECURITY_IDENTIFICATION = 0x00010000;  // SecurityIdentification << 16

// A block the system allocated for the caller (LocalAlloc).
using HLOCAL = void*;

enum TOKEN_INFORMATION_CLASS : int { TokenUser = 1, TokenElevation = 20 };

struct TOKEN_ELEVATION {
    DWORD TokenIsElevated = 0;
};

struct SID_AND_ATTRIBUTES {
    PSID Sid = nullptr;
    DWORD Attributes = 0;
};

// TokenUser answers this record followed by the SID it points to.
struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};

DWORD GetCurrentProcessId() noexcept;
// Fills the buffer from the system's random number generator (bcryptprimitives);
// always TRUE on Windows.
BOOL ProcessPrng(BYTE* data, std::size_t size) noexcept;
DWORD GetCurrentThreadId() noexcept;
// The pseudo-handle of this process ((HANDLE)-1); needs no closing.
HANDLE GetCurrentProcess() noexcept;
HANDLE OpenProcess(ACCESS_MASK access, BOOL inherit, DWORD process_id) noexcept;
BOOL CloseHandle(HANDLE handle) noexcept;
// *size: units available in, units written (without the NUL) out.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR name, DWORD* size) noexcept;
BOOL OpenProcessToken(HANDLE process, ACCESS_MASK access, HANDLE* token) noexcept;
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS information_class, void* information, DWORD length,
                         DWORD* return_length) noexcept;
BOOL EqualSid(PSID a, PSID b) noexcept;
// The SID in its standard text form ("S-1-5-21-..."), in a block the caller
// frees with LocalFree.
BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text) noexcept;
// Frees a block the system allocated for the caller: null on success, the
// block itself on failure.
HLOCAL LocalFree(HLOCAL block) noexcept;
// The Terminal Services session a process runs in.
BOOL ProcessIdToSessionId(DWORD process_id, DWORD* session_id) noexcept;
// ERROR_SUCCESS, APPMODEL_ERROR_NO_APPLICATION for an unpackaged process, or
// ERROR_INSUFFICIENT_BUFFER with the needed length (NUL included).
LONG GetApplicationUserModelId(HANDLE process, UINT32* length, LPWSTR id) noexcept;

// Opens a file or device; what this program opens is the client end of a
// named pipe ("\\.\pipe\..."). INVALID_HANDLE_VALUE on failure, with
// ERROR_FILE_NOT_FOUND when no server offers the pipe and ERROR_PIPE_BUSY
// when every instance of it is taken. `security_attributes` and
// `template_file` are passed on as they are (this program passes none).
HANDLE CreateFileW(LPCWSTR name, ACCESS_MASK access, DWORD share_mode, void* security_attributes, DWORD creation,
                   DWORD flags, HANDLE template_file) noexcept;

// The process id of the server end of a connected pipe, given the client end.
BOOL GetNamedPipeServerProcessId(HANDLE pipe, ULONG* server_process_id) noexcept;

// This process's package full name: ERROR_SUCCESS; APPMODEL_ERROR_NO_PACKAGE
// without package identity; ERROR_INSUFFICIENT_BUFFER with the needed length
// (NUL included) in *length when `name` is null or too short.
LONG GetCurrentPackageFullName(UINT32* length, LPWSTR name) noexcept;

}  // namespace pavix::win32
