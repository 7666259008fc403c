#pragma once
// Unicode rules over UTF-8 text, backed by ICU where character data is needed.

#include <string>
#include <string_view>

#include "pavix/base/ascii.h"
#include "pavix/base/white_space.h"

namespace pavix::text {

// The White_Space property (kept in base for the components without ICU).
using base::is_white_space;

// Removes White_Space characters from both ends (or one end).
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;
[[nodiscard]] std::string_view trim_white_space_start(std::string_view text) noexcept;
[[nodiscard]] std::string_view trim_white_space_end(std::string_view text) noexcept;

// True when the text is empty or only White_Space.
[[nodiscard]] bool is_blank(std::string_view text) noexcept;

// The pieces of the text between runs of White_Space, joined by single
// spaces: every run inside becomes one U+0020 and the runs at both ends go.
[[nodiscard]] std::string collapse_white_space(std::string_view text);

// The length in bytes of the White_Space character that begins at text[pos]
// (pos < text.size()), or 0 when none does, a malformed sequence included.
[[nodiscard]] std::size_t white_space_length_at(std::string_view text, std::size_t pos) noexcept;

// Full default lower-case mapping, character by character and without
// context (so "İ" becomes "i̇" and final sigma is not special-cased): the
// mapping that Rust's char::to_lowercase gives, from Unicode's
// SpecialCasing.txt and UnicodeData.txt.
[[nodiscard]] std::string to_lower(std::string_view text);
// The same for one code point, appended to out.
void append_lower(std::string& out, char32_t c);

// The lower-case form of a whole text, as Rust's str::to_lowercase gives it:
// to_lower, except that a capital sigma that ends a word (Final_Sigma: a
// cased letter before it and none after it, case-ignorable characters
// passed over) becomes the final form "ς".
[[nodiscard]] std::string to_lower_in_context(std::string_view text);

// ASCII-only lower-casing ("A"-"Z" → "a"-"z").
using base::to_ascii_lower;

// Character classes from Unicode's character data.
[[nodiscard]] bool is_alphabetic(char32_t c) noexcept;
// The Uppercase and Lowercase properties (wider than the Lu and Ll categories:
// they include, for instance, circled letters and modifier letters).
[[nodiscard]] bool is_uppercase(char32_t c) noexcept;
[[nodiscard]] bool is_lowercase(char32_t c) noexcept;
[[nodiscard]] bool is_numeric(char32_t c) noexcept;  // general category Nd, Nl or No
[[nodiscard]] bool is_alphanumeric(char32_t c) noexcept;

// Whether a character shows as itself in a diagnostic text: false for
// controls, format characters, surrogates, private use, unassigned code
// points and separators other than the plain space U+0020.
[[nodiscard]] bool is_printable(char32_t c) noexcept;

// Canonical decomposition (NFD) and composition (NFC).
[[nodiscard]] std::string to_nfd(std::string_view text);
[[nodiscard]] std::string to_nfc(std::string_view text);

// The canonical decomposition of one character, appended to out: its full
// decomposition (Hangul syllables by the Hangul algorithm) with the marks of
// that one decomposition in canonical order, or the character itself when it
// has none. Used character by character, it never reorders marks across
// characters, which to_nfd does.
void append_nfd(std::string& out, char32_t c);

}  // namespace pavix::text
