#pragma once
// Commands library_guide_fingerprint and library_fingerprint: short texts
// that change whenever a name, size, folder flag or modified time changes in
// what makes up one guide, or all guides of a library, on this PC or on
// another that shares the folder. The page polls them and reloads on a
// change. Only listings and metadata are read.

#include "pavix/framework/invoke.h"

namespace pavix::app {

// Command bodies: each answers the 16 hexadecimal digits as a JSON string.
void library_guide_fingerprint(framework::Invoke& call);
void library_fingerprint(framework::Invoke& call);

}  // namespace pavix::app
