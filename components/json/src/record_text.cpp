#include "parser.h"
#include "pavix/json/record.h"

namespace pavix::json::detail {

namespace {

// Gives an error of a typed reader the position where reading stopped, as
// serde does for errors raised while it reads from text.
Error at_position(Parser& parser, Error error) {
    if (error.has_position()) return error;
    parser.fail(std::move(error.message));
    return parser.take_error();
}

}  // namespace

std::optional<Error> read_record_text(std::string_view text, const TextRecordHooks& hooks) {
    Parser parser(text);
    const int first = parser.skip_white_space();
    if (first != '{') {
        Value whole;
        if (!parser.parse_value(whole)) return parser.take_error();
        if (auto error = hooks.read_whole(whole)) return at_position(parser, std::move(*error));
        if (!parser.end()) return parser.take_error();
        return std::nullopt;
    }

    if (!parser.enter_container()) return parser.take_error();
    parser.advance();
    std::vector<bool> seen(hooks.keys.size());
    int c = parser.skip_white_space();
    if (c < 0) {
        parser.fail_at_next("EOF while parsing an object");
        return parser.take_error();
    }
    while (c != '}') {
        if (c < 0) return parser.fail_at_next("EOF while parsing a value"), parser.take_error();
        if (c != '"') return parser.fail_at_next("key must be a string"), parser.take_error();
        parser.advance();
        std::string key;
        if (!parser.parse_string(key)) return parser.take_error();
        std::size_t index = 0;
        while (index < hooks.keys.size() && hooks.keys[index] != key) ++index;
        const bool known = index < hooks.keys.size();
        if (known && seen[index]) return at_position(parser, duplicate_field(key));
        c = parser.skip_white_space();
        if (c < 0) return parser.fail_at_next("EOF while parsing an object"), parser.take_error();
        if (c != ':') return parser.fail_at_next("expected `:`"), parser.take_error();
        parser.advance();
        Value value;
        if (!parser.parse_value(value)) return parser.take_error();
        if (known) {
            seen[index] = true;
            if (auto error = hooks.read_member(index, value)) return at_position(parser, std::move(*error));
        }
        c = parser.skip_white_space();
        if (c == '}') break;
        if (c < 0) return parser.fail_at_next("EOF while parsing an object"), parser.take_error();
        if (c != ',') return parser.fail_at_next("expected `,` or `}`"), parser.take_error();
        parser.advance();
        c = parser.skip_white_space();
        if (c == '}') return parser.fail_at_next("trailing comma"), parser.take_error();
    }
    parser.advance();
    parser.leave_container();
    if (auto error = hooks.finish()) return at_position(parser, std::move(*error));
    if (!parser.end()) return parser.take_error();
    return std::nullopt;
}

}  // namespace pavix::json::detail
