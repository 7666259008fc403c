// The environment, the program's file and package, known folders, program
// starts, run-time libraries and COM, over the real calls.

// clang-format off
#include "real.h"

#include <shlobj.h>
// clang-format on

#include <cstring>

namespace pavix::win32 {

static_assert(sizeof(::GUID) == sizeof(GUID));
static_assert(sizeof(::PROCESS_INFORMATION) == sizeof(PROCESS_INFORMATION));

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) noexcept {
    return ::GetEnvironmentVariableW(real::text(name), real::text(buffer), size);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size) noexcept {
    return ::GetModuleFileNameW(real::to<::HMODULE>(module), real::text(name), size);
}

// GetActivatedEventArgsKind: see runtime.cpp.

HRESULT SHGetKnownFolderPath(const KNOWNFOLDERID& id, DWORD flags, HANDLE token, std::u16string& path) noexcept {
    ::GUID real_id;
    std::memcpy(&real_id, &id, sizeof real_id);
    ::PWSTR found = nullptr;
    const ::HRESULT hr = ::SHGetKnownFolderPath(real_id, flags, real::handle(token), &found);
    if (SUCCEEDED(hr) && found) {
        try {
            path.assign(reinterpret_cast<const char16_t*>(found));
        } catch (...) {
            ::CoTaskMemFree(found);
            return E_FAIL;
        }
    }
    ::CoTaskMemFree(found);
    return hr;
}

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, void* process_attributes, void* thread_attributes,
                    BOOL inherit_handles, DWORD creation_flags, void* environment, LPCWSTR current_directory,
                    const STARTUPINFOW* startup_info, PROCESS_INFORMATION* information) noexcept {
    ::STARTUPINFOW si{};
    si.cb = sizeof si;
    if (startup_info) {
        si.dwFlags = startup_info->dwFlags;
        si.wShowWindow = startup_info->wShowWindow;
    }
    ::PROCESS_INFORMATION pi{};
    const ::BOOL ok = ::CreateProcessW(real::text(application_name), real::text(command_line),
                                       static_cast<::LPSECURITY_ATTRIBUTES>(process_attributes),
                                       static_cast<::LPSECURITY_ATTRIBUTES>(thread_attributes), inherit_handles,
                                       creation_flags, environment, real::text(current_directory), &si, &pi);
    if (ok && information) {
        information->hProcess = real::handle(pi.hProcess);
        information->hThread = real::handle(pi.hThread);
        information->dwProcessId = pi.dwProcessId;
        information->dwThreadId = pi.dwThreadId;
    }
    return ok;
}

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags) noexcept {
    return real::from<HMODULE>(::LoadLibraryExW(real::text(name), real::handle(reserved), flags));
}

void* GetProcAddress(HMODULE module, const char* name) noexcept {
    return reinterpret_cast<void*>(::GetProcAddress(real::to<::HMODULE>(module), name));
}

BOOL FreeLibrary(HMODULE module) noexcept { return ::FreeLibrary(real::to<::HMODULE>(module)); }

void CoUninitialize() noexcept { ::CoUninitialize(); }

}  // namespace pavix::win32
