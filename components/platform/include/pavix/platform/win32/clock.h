#pragma once
// The clock that input is stamped with: the system clock on Windows, the
// simulated desktop's clock under the sim. Code that compares its own
// deadlines with input times (a 30 ms budget per click, a 2 s answer time)
// takes time from here.

#include "pavix/platform/clock.h"
#include "pavix/platform/win32/types.h"

namespace pavix::win32 {

[[nodiscard]] platform::Clock& input_clock() noexcept;

// The input clock's tick: milliseconds, wrapping after about 49.7 days.
DWORD GetTickCount() noexcept;

}  // namespace pavix::win32
