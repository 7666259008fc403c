#include <charconv>
#include <cmath>

#include "float_text.h"
#include "pavix/base/utf.h"
#include "pavix/json/parse.h"
#include "pavix/json/read.h"

namespace pavix::json {

namespace {

// Characters that serde's debug form of a text shows as \u{..} rather than as
// themselves: controls and the invisible format and separator characters.
bool shown_escaped(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

std::string integer_text(const Number& number) {
    char buffer[24];
    const auto result = number.is_unsigned_integer() ? std::to_chars(buffer, buffer + sizeof buffer, *number.as_u64())
                                                     : std::to_chars(buffer, buffer + sizeof buffer, *number.as_i64());
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const auto decoded = base::decode_utf8(text, pos);
        const char32_t c = decoded.value_or(base::kReplacementCharacter);
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case 0:
                out += "\\0";
                continue;
            default:
                break;
        }
        if (!decoded) {
            base::append_utf8(out, c);
        } else if (shown_escaped(c)) {
            out += "\\u{";
            bool leading = true;
            for (int shift = 20; shift >= 0; shift -= 4) {
                const unsigned digit = (c >> shift) & 0xF;
                if (leading && digit == 0 && shift > 0) continue;
                leading = false;
                out.push_back(kHex[digit]);
            }
            out += "}";
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    out += "\"";
    return out;
}

std::string describe_float(double value) {
    std::string out = "floating point `";
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
    } else {
        detail::append_float(value, out, detail::ExponentSign::negative_only);
    }
    return out + "`";
}

std::string describe(const Value& value) {
    switch (value.kind()) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return *value.as_bool() ? "boolean `true`" : "boolean `false`";
        case Kind::number: {
            const Number& number = *value.as_number();
            if (number.is_float()) return describe_float(number.as_f64());
            return "integer `" + integer_text(number) + "`";
        }
        case Kind::string:
            return "string " + debug_quoted(*value.as_string());
        case Kind::array:
            return "sequence";
        case Kind::object:
            return "map";
    }
    return {};
}

Error invalid_type(const Value& found, std::string_view expected) {
    return Error{"invalid type: " + describe(found) + ", expected " + std::string(expected)};
}

Error invalid_value(const Value& found, std::string_view expected) {
    return invalid_value_described(describe(found), expected);
}

Error invalid_value_described(std::string_view found_description, std::string_view expected) {
    return Error{"invalid value: " + std::string(found_description) + ", expected " + std::string(expected)};
}

Error invalid_length(std::size_t length, std::string_view expected) {
    return Error{"invalid length " + std::to_string(length) + ", expected " + std::string(expected)};
}

Error missing_field(std::string_view key) { return Error{"missing field `" + std::string(key) + "`"}; }

Error duplicate_field(std::string_view key) { return Error{"duplicate field `" + std::string(key) + "`"}; }

std::string expected_words(std::span<const std::string_view> words) {
    // Built with append: g++ 12 warns falsely about chains of operator+.
    std::string out;
    if (words.size() > 2) out.append("one of ");
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out.append(words.size() == 2 ? " or " : ", ");
        out.push_back('`');
        out.append(words[i]);
        out.push_back('`');
    }
    return out;
}

Error unknown_variant(std::string_view word, std::span<const std::string_view> expected) {
    std::string message = "unknown variant `" + std::string(word) + "`, ";
    message += expected.empty() ? "there are no variants" : "expected " + expected_words(expected);
    return Error{std::move(message)};
}

std::string elements_in_sequence(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

namespace detail {

Value reparse_written(const std::string& compact) {
    auto value = parse_json_value(compact);
    return value ? std::move(*value) : Value();
}

}  // namespace detail

}  // namespace pavix::json
