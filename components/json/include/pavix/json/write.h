#pragma once
// Writing JSON text: the pretty and compact forms of a Value, and the number
// and string forms that every writer of the program shares.
//
// Layout of the pretty form: an indent of two spaces per level; a non-empty
// object is "{", a line break, one member per line written as the quoted key,
// ": " and the value, members separated by "," and a line break, then a line
// break and "}" at the object's own indent; arrays alike with "[" and "]";
// empty containers are "{}" and "[]"; no line break after the last bracket.
// The compact form has no white space at all.
//
// Strings: '"' and '\' are escaped with a backslash; backspace, form feed,
// line feed, carriage return and tab as \b \f \n \r \t; other characters below
// U+0020 as \u00XX with lower-case hex; everything else ("/", DEL and every
// non-ASCII character) is written unchanged.
//
// Numbers: integers in decimal. A double is written in the shortest form that
// reads back to the same value: positionally with at least one digit after the
// point when 1e-5 <= |v| < 1e16 (0.0, 12.0, 0.5, 0.00001), otherwise as a
// mantissa, "e", an exponent sign that is always present and the exponent
// without leading zeros (1e-6, 1.2e+16). NaN and infinity are written as null.

#include <cstddef>
#include <string>
#include <string_view>

#include "pavix/json/value.h"

namespace pavix::json {

// Appends the value; `depth` is the nesting level of the line the value starts
// on, so a value nested in a larger streamed document lines up with it.
void write_json_value_pretty(const Value& value, std::string& out, std::size_t depth = 0);
void write_json_value_compact(const Value& value, std::string& out);

[[nodiscard]] std::string to_json_pretty(const Value& value);
[[nodiscard]] std::string to_json_compact(const Value& value);

void write_json_number(const Number& number, std::string& out);
void write_json_f64(double value, std::string& out);
// The shortest digits that read back as the same float: 1.1f is "1.1".
void write_json_f32(float value, std::string& out);
// The quoted, escaped string.
void write_json_string(std::string_view text, std::string& out);

}  // namespace pavix::json
