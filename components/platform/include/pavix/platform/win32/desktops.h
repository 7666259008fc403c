#pragma once
// The input desktop: "Default" normally, another one while the lock screen or
// an elevation prompt has the input.

#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

inline constexpr ACCESS_MASK DESKTOP_READOBJECTS = 0x0001;
inline constexpr int UOI_NAME = 2;

HDESK OpenInputDesktop(DWORD flags, BOOL inherit, ACCESS_MASK access) noexcept;
BOOL CloseDesktop(HDESK desktop) noexcept;
// UOI_NAME: the NUL-terminated UTF-16 name; *needed tells the bytes it takes.
BOOL GetUserObjectInformationW(HDESK object, int index, void* information, DWORD length, DWORD* needed) noexcept;

}  // namespace pavix::win32
