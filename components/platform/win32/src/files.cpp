// Looking at one file and asking the cloud files API about it, over the real
// calls.

#include "real.h"

namespace pavix::win32 {

static_assert(sizeof(::WIN32_FIND_DATAW) == sizeof(WIN32_FIND_DATAW));
static_assert(offsetof(::WIN32_FIND_DATAW, dwReserved0) == offsetof(WIN32_FIND_DATAW, dwReserved0));
static_assert(offsetof(::WIN32_FIND_DATAW, cFileName) == offsetof(WIN32_FIND_DATAW, cFileName));

HANDLE FindFirstFileW(LPCWSTR file_name, WIN32_FIND_DATAW* find_data) noexcept {
    return real::handle(::FindFirstFileW(real::text(file_name), reinterpret_cast<::WIN32_FIND_DATAW*>(find_data)));
}

BOOL FindClose(HANDLE find_file) noexcept { return ::FindClose(real::handle(find_file)); }

CF_PLACEHOLDER_STATE CfGetPlaceholderStateFromAttributeTag(DWORD file_attributes, DWORD reparse_tag) noexcept {
    // cldapi.dll comes with Windows 10 1709 and later, and the headers here
    // lack it: looked up once, from the system folder only.
    using Fn = ::DWORD(WINAPI*)(::DWORD, ::DWORD);
    static const auto fn = [] {
        ::HMODULE module = ::LoadLibraryExW(L"cldapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return module ? reinterpret_cast<Fn>(
                            reinterpret_cast<void*>(::GetProcAddress(module, "CfGetPlaceholderStateFromAttributeTag")))
                      : nullptr;
    }();
    if (!fn) return CF_PLACEHOLDER_STATE_NO_STATES;
    return fn(file_attributes, reparse_tag);
}

}  // namespace pavix::win32
