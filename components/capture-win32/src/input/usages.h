#pragma once
// HID usage pages and usages the input thread registers for and reads.

#include "pavix/platform/win32/types.h"

namespace pavix::capture_win32 {

inline constexpr win32::USAGE kPageGenericDesktop = 0x01;
inline constexpr win32::USAGE kPageDigitizer = 0x0D;

inline constexpr win32::USAGE kUsageMouse = 0x02;     // generic desktop
inline constexpr win32::USAGE kUsageKeyboard = 0x06;  // generic desktop
inline constexpr win32::USAGE kUsageX = 0x30;         // generic desktop
inline constexpr win32::USAGE kUsageY = 0x31;         // generic desktop
inline constexpr win32::USAGE kUsagePen = 0x02;       // digitizer
inline constexpr win32::USAGE kUsageTouchScreen = 0x04;
inline constexpr win32::USAGE kUsageTipSwitch = 0x42;
inline constexpr win32::USAGE kUsageContactId = 0x51;

}  // namespace pavix::capture_win32
