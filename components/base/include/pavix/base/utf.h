#pragma once
// UTF-8 and UTF-16: validation, decoding, conversion and counting.
//
// Texts are UTF-8 std::string everywhere in Pavix. Windows hands out UTF-16
// and Linux file names are bytes, so both directions have a lossy form that
// puts U+FFFD in place of what does not decode.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pavix::base {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the code point at text[pos]. On success answers it and advances pos
// past it; on a malformed or truncated sequence answers nullopt and advances
// pos past the longest prefix that could have begun a valid sequence (at least
// one byte). Surrogates and overlong forms are malformed.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) noexcept;

// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value
// above U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// Replaces every malformed sequence with U+FFFD, one per maximal invalid
// subpart (the WHATWG and Unicode "best practice" rule).
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// UTF-16 conversions; unpaired surrogates become U+FFFD.
[[nodiscard]] std::u16string utf8_to_utf16(std::string_view text);
[[nodiscard]] std::string utf16_to_utf8_lossy(std::u16string_view text);
// Answers nullopt when the UTF-16 text holds an unpaired surrogate.
[[nodiscard]] std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// Number of Unicode scalar values (code points) of a valid UTF-8 text;
// each malformed subpart counts one.
[[nodiscard]] std::size_t count_scalars(std::string_view text) noexcept;

// Number of UTF-16 code units the text would take (code points from U+10000
// count two); each malformed subpart counts one.
[[nodiscard]] std::size_t count_utf16_units(std::string_view text) noexcept;

// True when the text has at most `limit` UTF-16 code units. Texts whose byte
// length is within the limit pass without being walked.
[[nodiscard]] bool fits_utf16_units(std::string_view text, std::size_t limit) noexcept;

// The longest prefix of `text` that ends on a code-point boundary and holds at
// most `limit` code units in UTF-16 (respectively `limit` scalar values).
[[nodiscard]] std::string_view truncate_utf16_units(std::string_view text, std::size_t limit) noexcept;
[[nodiscard]] std::string_view truncate_scalars(std::string_view text, std::size_t limit) noexcept;

// Bytes in code page 437 (the original IBM PC set, which ZIP archives use for
// names not marked as UTF-8): 0x00-0x7F as in ASCII, the upper half by the
// code page's table. Every byte decodes, so this never fails.
[[nodiscard]] std::string cp437_to_utf8(std::string_view bytes);
// The code point of one byte of code page 437 as cp437_to_utf8 reads it.
[[nodiscard]] char32_t cp437_code_point(unsigned char byte) noexcept;

// Largest index <= pos that is not inside a multi-byte sequence.
[[nodiscard]] std::size_t floor_char_boundary(std::string_view text, std::size_t pos) noexcept;

}  // namespace pavix::base
