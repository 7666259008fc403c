#pragma once
// Standard, padded base64 (A-Z a-z 0-9 + /, "="), as the page's headers and
// the font replies carry it.

#include <optional>
#include <string>
#include <string_view>

namespace pavix::app {

[[nodiscard]] std::string encode_base64(std::string_view bytes);

// Appends the base64 text of the bytes to `out`, written in place: a font's
// tens of megabytes are neither copied nor zeroed first.
void append_base64(std::string& out, std::string_view bytes);

// The bytes, or nothing for any text that is not canonical padded base64
// (white space, a missing or extra "=", other characters, leftover bits).
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text);

}  // namespace pavix::app
