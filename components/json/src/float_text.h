#pragma once
// Shortest round-trip text of floating-point numbers, in the one layout of the
// program. serde's display of a float in messages ("floating point `1e16`")
// uses the same layout without the exponent's plus sign.

#include <string>

namespace pavix::json::detail {

enum class ExponentSign { always, negative_only };

// The most bytes format_float writes.
inline constexpr std::size_t kFloatTextMax = 40;

// Writes the text of a finite value at `out`, which has room for
// kFloatTextMax bytes; answers the end of what it wrote.
char* format_float(double value, char* out, ExponentSign sign) noexcept;
char* format_float(float value, char* out, ExponentSign sign) noexcept;

// Finite values only.
void append_float(double value, std::string& out, ExponentSign sign);
void append_float(float value, std::string& out, ExponentSign sign);

}  // namespace pavix::json::detail
