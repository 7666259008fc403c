#pragma once
// The registry. Every call answers an error value (ERROR_SUCCESS on success)
// instead of setting the last error.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

// The predefined keys are sign-extended 32-bit values, as on 64-bit Windows.
inline constexpr HKEY HKEY_CLASSES_ROOT{0xFFFFFFFF80000000};
inline constexpr HKEY HKEY_CURRENT_USER{0xFFFFFFFF80000001};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0xFFFFFFFF80000002};
inline constexpr HKEY HKEY_USERS{0xFFFFFFFF80000003};

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_RESOURCE_LIST = 8;
inline constexpr DWORD REG_FULL_RESOURCE_DESCRIPTOR = 9;
inline constexpr DWORD REG_RESOURCE_REQUIREMENTS_LIST = 10;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, HKEY* result) noexcept;
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options, REGSAM access,
                        void* security, HKEY* result, DWORD* disposition) noexcept;
LSTATUS RegCloseKey(HKEY key) noexcept;
// With null data answers the size in *data_size; a short buffer answers
// ERROR_MORE_DATA and the size.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* data_size) noexcept;
LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD data_size) noexcept;
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name) noexcept;
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key) noexcept;
// ERROR_NO_MORE_ITEMS past the last entry. *name_size: units available in,
// units written (without the NUL) out.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved, LPWSTR class_name,
                      DWORD* class_size, FILETIME* last_write) noexcept;
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size) noexcept;

}  // namespace pavix::win32
