#pragma once
// The error of the JSON kit: parse errors carry the line and column where
// parsing stopped; errors of typed reading from a parsed value carry none.

#include <cstddef>
#include <string>

namespace pavix::json {

struct Error {
    // Lower-case text in the wording users see ("EOF while parsing a value",
    // "missing field `id`", "invalid type: null, expected a string").
    std::string message;
    // Both counted from 1; line 0 means the error has no position. The column
    // counts bytes since the last line feed and is 0 when nothing on the line
    // was read (an empty text ends at line 1 column 0).
    std::size_t line = 0;
    std::size_t column = 0;

    [[nodiscard]] bool has_position() const noexcept { return line != 0; }

    // "{message} at line {line} column {column}", or the message alone when
    // the error has no position.
    [[nodiscard]] std::string to_string() const;

    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace pavix::json
