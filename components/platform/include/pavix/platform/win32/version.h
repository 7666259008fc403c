#pragma once
// Version resources of executables.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

DWORD GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle) noexcept;
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD length, void* block) noexcept;
// "\VarFileInfo\Translation" answers WORD pairs (language, code page) and
// their length in bytes; "\StringFileInfo\<lang><cp>\<Name>" answers the
// UTF-16 text and its length in units, NUL included.
BOOL VerQueryValueW(const void* block, LPCWSTR sub_block, void** buffer, UINT* length) noexcept;

}  // namespace pavix::win32
