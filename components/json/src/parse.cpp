#include "pavix/json/parse.h"

#include "parser.h"

namespace pavix::json {

std::expected<Value, Error> parse_json_value(std::string_view text) {
    detail::Parser parser(text);
    Value value;
    if (!parser.parse_value(value) || !parser.end()) return std::unexpected(parser.take_error());
    return value;
}

std::expected<Value, Error> parse_json_value_unique_keys(std::string_view text) {
    detail::Parser parser(text, /*refuse_duplicate_keys=*/true);
    Value value;
    if (!parser.parse_value(value) || !parser.end()) return std::unexpected(parser.take_error());
    return value;
}

}  // namespace pavix::json
