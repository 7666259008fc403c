#pragma once
// Withholding a typed value that a step keeps hidden. A step's wording can
// quote what the user typed (the value in its text parts) while the step's
// showValue flag says the value must not be shown; search text and exported
// packages must then not carry it either. Every place where the value, or one
// of the shortened forms in which step wordings show long values, stands as a
// whole word becomes a single "…" (U+2026).
//
// Characters are Unicode scalar values; a word character is alphabetic or a
// number (Nd, Nl, No); everything else separates words. Pure functions, any
// thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pavix::library {

// The text with the value withheld:
// - the value is trimmed of White_Space; a blank value leaves the text as is;
// - whole-word forms, tried in this order: for a value of more than 80
//   characters its first 80 (trailing White_Space dropped) followed by "...",
//   then the value itself;
// - for a value of 24 or more characters, its first 20 characters (the lead)
//   followed by anything up to, not including, the next line break or
//   quotation mark (" ' « » “ ” „ 「 」 『 』), or to the end of the text;
// - matching ignores letter case (full lower-case mapping), and a run of
//   White_Space in the value matches any run of it in the text, line breaks
//   included.
// A match starts only at the text's start or after a separator. Unreplaced
// text is copied byte for byte. Never fails.
[[nodiscard]] std::string withhold_typed_value(std::string_view text, std::string_view value);

// Whether `pattern` matches `text` starting at `position`, by the rules
// above, and where in `text` the matched stretch ends.
[[nodiscard]] std::optional<std::size_t> match_typed_value_at(std::u32string_view text, std::size_t position,
                                                              std::u32string_view pattern);

}  // namespace pavix::library
