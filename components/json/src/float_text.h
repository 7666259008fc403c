#pragma once
// Shortest round-trip text of floating-point numbers, in the one layout of the
// program. serde's display of a float in messages ("floating point `1e16`")
// uses the same layout without the exponent's plus sign.

#include <string>

namespace pavix::json::detail {

enum class ExponentSign { always, negative_only };

// Finite values only.
void append_float(double value, std::string& out, ExponentSign sign);
void append_float(float value, std::string& out, ExponentSign sign);

}  // namespace pavix::json::detail
