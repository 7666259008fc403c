#pragma once
// Processes, threads, handles, access tokens, the server of a named pipe and
// the package identity of this process.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

inline constexpr ACCESS_MASK PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr ACCESS_MASK PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr ACCESS_MASK TOKEN_QUERY = 0x0008;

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
// ERROR_SUCCESS, APPMODEL_ERROR_NO_APPLICATION for an unpackaged process, or
// ERROR_INSUFFICIENT_BUFFER with the needed length (NUL included).
LONG GetApplicationUserModelId(HANDLE process, UINT32* length, LPWSTR id) noexcept;

// The process id of the server end of a connected pipe, given the client end.
BOOL GetNamedPipeServerProcessId(HANDLE pipe, ULONG* server_process_id) noexcept;

// This process's package full name: ERROR_SUCCESS; APPMODEL_ERROR_NO_PACKAGE
// without package identity; ERROR_INSUFFICIENT_BUFFER with the needed length
// (NUL included) in *length when `name` is null or too short.
LONG GetCurrentPackageFullName(UINT32* length, LPWSTR name) noexcept;

}  // namespace pavix::win32
