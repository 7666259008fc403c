#pragma once
// Pieces of the pretty layout shared by the value writers and the streaming
// writer, so that both produce the same bytes.

#include <cstddef>
#include <string>

#include "pavix/json/value.h"

namespace pavix::json::detail {

// A line break and the indent of `depth` levels (two spaces each).
void new_line(std::string& out, std::size_t depth);
// null, booleans, numbers and strings.
void write_scalar(const Value& value, std::string& out);

}  // namespace pavix::json::detail
