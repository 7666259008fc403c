#pragma once
// The clock that input is stamped with: the system clock on Windows, the
// simulated desktop's clock under the sim. Code that compares its own
// deadlines with input times (a 30 ms budget per click, a 2 s answer time)
// takes time from here.

#include "pavix/platform/clock.h"

namespace pavix::win32 {

[[nodiscard]] platform::Clock& input_clock() noexcept;

}  // namespace pavix::win32
