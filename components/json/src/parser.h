#pragma once
// The recursive-descent JSON reader behind parse_json_value and the
// document-order record reader. Its messages and positions follow serde_json:
// an error "at" the next byte uses peek_error (the column counts that byte),
// an error after consuming bytes uses error (the column counts what was read).

#include <cstddef>
#include <string>
#include <string_view>

#include "pavix/json/error.h"
#include "pavix/json/parse.h"
#include "pavix/json/value.h"

namespace pavix::json::detail {

class Parser {
public:
    explicit Parser(std::string_view text, bool refuse_duplicate_keys = false) noexcept
        : text_(text), refuse_duplicate_keys_(refuse_duplicate_keys) {}

    // Parses one value after optional white space. On failure answers false
    // and error() holds the reason.
    bool parse_value(Value& out);
    // Parses a string whose opening quote has been consumed.
    bool parse_string(std::string& out);
    // Only white space may follow.
    bool end();

    // Skips white space; answers the next byte without consuming it, or -1 at
    // the end of the text.
    int skip_white_space() noexcept;
    void advance() noexcept { ++index_; }
    [[nodiscard]] std::size_t index() const noexcept { return index_; }

    // Nesting budget: a container that would use the last unit is refused.
    bool enter_container();
    void leave_container() noexcept { ++remaining_depth_; }

    // Record an error at the current position (after what was consumed) or at
    // the next byte; both answer false so that callers can `return fail(...)`.
    bool fail(std::string message);
    bool fail_at_next(std::string message);

    [[nodiscard]] const Error& error() const noexcept { return error_; }
    Error take_error() noexcept { return std::move(error_); }

private:
    bool parse_number(Value& out, std::size_t start, bool negative);
    bool parse_array(Value& out);
    bool parse_object(Value& out);
    bool parse_ident(std::string_view rest);
    bool parse_escape(std::string& out);
    bool parse_unicode_escape(std::string& out);
    bool decode_hex_escape(unsigned& out);
    Error error_at(std::size_t index, std::string message) const;

    std::string_view text_;
    std::size_t index_ = 0;
    int remaining_depth_ = kMaxNesting + 1;
    bool refuse_duplicate_keys_ = false;
    Error error_;
};

}  // namespace pavix::json::detail
