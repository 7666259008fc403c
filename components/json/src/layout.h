#pragma once
// The line break of the pretty layout, for the streaming writer: the value
// writers lay out the same bytes.

#include <cstddef>
#include <string>

#include "pavix/json/value.h"

namespace pavix::json::detail {

// A line break and the indent of `depth` levels (two spaces each).
void new_line(std::string& out, std::size_t depth);

}  // namespace pavix::json::detail
