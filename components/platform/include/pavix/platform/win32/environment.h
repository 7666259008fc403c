#pragma once
// The process environment, the program's own file, its package identity and
// how it was activated.
//
// On Linux the simulated desktop answers these. A test desktop keeps its own
// environment table (empty at first); the host desktop (the one the program
// runs on when no test installed another) reads the real environment, with
// Windows' variables standing in where Linux has none: APPDATA and
// LOCALAPPDATA name the XDG data folder, USERPROFILE the home folder,
// USERNAME the login and COMPUTERNAME the host name.

#include <optional>
#include <string>
#include <string_view>

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

// As on Windows: names compare without regard to ASCII case. When the value
// and its NUL fit into `size` units it is copied and its length (without the
// NUL) answered; otherwise the units needed (with the NUL) are answered and
// nothing is copied. An unset variable answers 0 with ERROR_ENVVAR_NOT_FOUND;
// a set but empty one answers 0 with ERROR_SUCCESS.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) noexcept;

// The variable's value as stored (it may hold unpaired surrogates), or
// nothing when it is not set. Built on GetEnvironmentVariableW.
[[nodiscard]] std::optional<std::u16string> environment_variable(std::u16string_view name);

// The path of the running program when `module` is null. As on Windows: the
// units copied (without the NUL), or `size` with ERROR_INSUFFICIENT_BUFFER and
// the path cut when it does not fit; 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size) noexcept;

// GetCurrentPackageFullName: see processes.h.

// The activation kind of a packaged process
// (Windows.ApplicationModel.AppInstance.GetActivatedEventArgs().Kind): 1020 is
// a start by its startup task. Fails for a process that is not packaged or
// when the runtime cannot tell.
inline constexpr int kActivationKindStartupTask = 1020;
HRESULT GetActivatedEventArgsKind(int* kind) noexcept;

}  // namespace pavix::win32
