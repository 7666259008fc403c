#pragma once
// Parsing JSON text (RFC 8259) into a Value.

#include <expected>
#include <string_view>

#include "pavix/json/error.h"
#include "pavix/json/value.h"

namespace pavix::json {

// Arrays and objects may nest this deep; the next level fails with
// "recursion limit exceeded".
inline constexpr int kMaxNesting = 127;

// Parses one JSON text given as UTF-8 bytes. Space, tab, line feed and
// carriage return may surround the value; anything else after it fails with
// "trailing characters" at the position of what follows. Strings must be valid
// UTF-8 without raw control characters; escapes of lone surrogates and numbers
// whose magnitude does not fit a double ("number out of range") are refused.
// Error messages and positions follow the serde_json reader, since users see
// them inside the library's messages.
[[nodiscard]] std::expected<Value, Error> parse_json_value(std::string_view text);

// Like parse_json_value, but an object anywhere in the text that names a key
// twice fails with "duplicate field `{key}`" (at the end of that object)
// instead of keeping the last value: for small documents from outside whose
// readers treat a doubled key as a fault.
[[nodiscard]] std::expected<Value, Error> parse_json_value_unique_keys(std::string_view text);

}  // namespace pavix::json
