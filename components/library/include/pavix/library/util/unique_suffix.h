#pragma once
// New ids and temporary names.

#include <string>

namespace pavix::library {

// 32 lower-case hexadecimal digits: the current time in nanoseconds since
// 1970 (16 digits), then a SipHash-1-3 digest of a process-wide counter, that
// time and the process id under keys drawn per thread from the system's
// random source (16 digits). The id of everything new the program makes
// (guides, libraries, versions, pictures, comments, bin entries, the run's
// lock session) and the middle of every temporary name. A uniqueness token,
// not a secret. Lock-free; any thread.
[[nodiscard]] std::string unique_temp_suffix();

}  // namespace pavix::library
