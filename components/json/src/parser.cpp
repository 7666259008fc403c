#include "parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "pavix/base/utf.h"

namespace pavix::json::detail {

namespace {

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kInvalidNumber = "invalid number";

bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// 0: plain byte; 1: ends the plain run ('"', '\\', control); 2: non-ASCII.
constexpr std::array<std::uint8_t, 256> kStringBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 0x20; ++i) table[i] = 1;
    table['"'] = 1;
    table['\\'] = 1;
    for (int i = 0x80; i < 0x100; ++i) table[i] = 2;
    return table;
}();

int hex_value(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Error Parser::error_at(std::size_t index, std::string message) const {
    Error e{std::move(message), 1, 0};
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text_[i] == '\n') {
            ++e.line;
            line_start = i + 1;
        }
    }
    e.column = index - line_start;
    return e;
}

bool Parser::fail(std::string message) {
    error_ = error_at(index_, std::move(message));
    return false;
}

bool Parser::fail_at_next(std::string message) {
    error_ = error_at(std::min(index_ + 1, text_.size()), std::move(message));
    return false;
}

int Parser::skip_white_space() noexcept {
    while (index_ < text_.size()) {
        const char c = text_[index_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++index_;
    }
    return -1;
}

bool Parser::enter_container() {
    if (--remaining_depth_ == 0) return fail_at_next("recursion limit exceeded");
    return true;
}

bool Parser::end() {
    if (skip_white_space() >= 0) return fail_at_next("trailing characters");
    return true;
}

bool Parser::parse_value(Value& out) {
    const int c = skip_white_space();
    switch (c) {
        case -1:
            return fail_at_next(kEofValue);
        case 'n':
            ++index_;
            if (!parse_ident("ull")) return false;
            out = nullptr;
            return true;
        case 't':
            ++index_;
            if (!parse_ident("rue")) return false;
            out = true;
            return true;
        case 'f':
            ++index_;
            if (!parse_ident("alse")) return false;
            out = false;
            return true;
        case '-': {
            const std::size_t start = index_++;
            return parse_number(out, start, true);
        }
        case '"': {
            ++index_;
            out = std::string();
            return parse_string(*out.as_string());
        }
        case '[':
            if (!enter_container()) return false;
            ++index_;
            if (!parse_array(out)) return false;
            leave_container();
            return true;
        case '{':
            if (!enter_container()) return false;
            ++index_;
            if (!parse_object(out)) return false;
            leave_container();
            return true;
        default:
            if (is_digit(c)) return parse_number(out, index_, false);
            return fail_at_next("expected value");
    }
}

bool Parser::parse_ident(std::string_view rest) {
    for (const char expected : rest) {
        if (index_ == text_.size()) return fail(kEofValue);
        if (text_[index_++] != expected) return fail("expected ident");
    }
    return true;
}

// Follows the grammar of RFC 8259 with serde_json's error positions; the
// value of a float comes from std::from_chars, which rounds correctly.
bool Parser::parse_number(Value& out, std::size_t start, bool negative) {
    const std::size_t size = text_.size();
    if (index_ == size) return fail(kEofValue);
    const char first = text_[index_++];
    std::uint64_t significand = 0;
    bool overflowed = false;
    if (first == '0') {
        if (index_ < size && is_digit(text_[index_])) return fail_at_next(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        while (index_ < size && is_digit(text_[index_])) {
            const auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
            if (!overflowed && (significand > (UINT64_MAX - digit) / 10)) overflowed = true;
            if (!overflowed) significand = significand * 10 + digit;
            ++index_;
        }
    } else {
        return fail(kInvalidNumber);
    }

    bool is_float = overflowed;
    if (index_ < size && text_[index_] == '.') {
        is_float = true;
        ++index_;
        const std::size_t digits = index_;
        while (index_ < size && is_digit(text_[index_])) ++index_;
        if (index_ == digits) return fail_at_next(index_ < size ? kInvalidNumber : kEofValue);
    }
    if (index_ < size && (text_[index_] == 'e' || text_[index_] == 'E')) {
        is_float = true;
        ++index_;
        if (index_ < size && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
        if (index_ == size) return fail(kEofValue);
        if (!is_digit(text_[index_++])) return fail(kInvalidNumber);
        while (index_ < size && is_digit(text_[index_])) ++index_;
    }

    if (!is_float) {
        if (!negative) {
            out = Number(significand);
        } else if (significand == 0) {
            out = Number(-0.0);  // "-0" is a float
        } else if (significand <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            out = Number(static_cast<std::int64_t>(0 - significand));
        } else {
            out = Number(-static_cast<double>(significand));
        }
        return true;
    }

    double value = 0;
    const char* begin = text_.data() + start;
    const char* end = text_.data() + index_;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range) {
        // Too small underflows to zero; too large is refused. Tell them
        // apart by the decimal exponent of the first significant digit.
        std::int64_t integer_digits = 0, digit_count = 0, first_significant = -1, exponent = 0;
        const char* p = begin + (negative ? 1 : 0);
        bool in_fraction = false;
        for (; p < end && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                in_fraction = true;
                continue;
            }
            if (first_significant < 0 && *p != '0') first_significant = digit_count;
            ++digit_count;
            if (!in_fraction) ++integer_digits;
        }
        if (p < end) {
            ++p;
            const bool minus = *p == '-';
            if (*p == '+' || *p == '-') ++p;
            for (; p < end; ++p) exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000'000);
            if (minus) exponent = -exponent;
        }
        if (first_significant >= 0 && integer_digits - 1 - first_significant + exponent > 0)
            return fail("number out of range");
        value = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != end) {
        return fail(kInvalidNumber);  // not reached: the grammar was checked above
    }
    out = Number(value);
    return true;
}

bool Parser::parse_string(std::string& out) {
    const std::size_t size = text_.size();
    std::size_t start = index_;
    bool non_ascii = false;
    for (;;) {
        std::uint8_t kind = 0;
        while (index_ < size) {
            kind = kStringBytes[static_cast<unsigned char>(text_[index_])];
            if (kind == 0) {
                ++index_;
            } else if (kind == 2) {
                non_ascii = true;
                ++index_;
            } else {
                break;
            }
        }
        if (index_ == size) return fail(kEofString);
        const char c = text_[index_];
        if (c == '"') {
            out.append(text_.data() + start, index_ - start);
            ++index_;
            // serde_json checks the text after the closing quote.
            if (non_ascii && !base::is_valid_utf8(out)) return fail("invalid unicode code point");
            return true;
        }
        if (c == '\\') {
            out.append(text_.data() + start, index_ - start);
            ++index_;
            if (!parse_escape(out)) return false;
            start = index_;
            continue;
        }
        ++index_;
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
}

bool Parser::parse_escape(std::string& out) {
    if (index_ == text_.size()) return fail(kEofString);
    switch (text_[index_++]) {
        case '"':
            out.push_back('"');
            return true;
        case '\\':
            out.push_back('\\');
            return true;
        case '/':
            out.push_back('/');
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u':
            return parse_unicode_escape(out);
        default:
            return fail("invalid escape");
    }
}

bool Parser::decode_hex_escape(unsigned& out) {
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        return fail(kEofString);
    }
    unsigned value = 0;
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(static_cast<unsigned char>(text_[index_ + i]));
        valid = valid && digit >= 0;
        value = (value << 4) | static_cast<unsigned>(digit & 0xF);
    }
    index_ += 4;
    if (!valid) return fail("invalid escape");
    out = value;
    return true;
}

bool Parser::parse_unicode_escape(std::string& out) {
    constexpr const char* kLone = "lone leading surrogate in hex escape";
    unsigned first = 0;
    if (!decode_hex_escape(first)) return false;
    if (first >= 0xDC00 && first <= 0xDFFF) return fail(kLone);
    if (first < 0xD800 || first > 0xDBFF) {
        base::append_utf8(out, first);
        return true;
    }
    for (const char expected : {'\\', 'u'}) {
        if (index_ == text_.size()) return fail(kEofString);
        if (text_[index_++] != expected) return fail("unexpected end of hex escape");
    }
    unsigned second = 0;
    if (!decode_hex_escape(second)) return false;
    if (second < 0xDC00 || second > 0xDFFF) return fail(kLone);
    base::append_utf8(out, 0x10000 + (((first - 0xD800) << 10) | (second - 0xDC00)));
    return true;
}

bool Parser::parse_array(Value& out) {
    out = Array();
    Array& array = *out.as_array();
    int c = skip_white_space();
    if (c < 0) return fail_at_next("EOF while parsing a list");
    if (c == ']') {
        ++index_;
        return true;
    }
    for (;;) {
        if (!parse_value(array.emplace_back())) return false;
        c = skip_white_space();
        if (c == ']') {
            ++index_;
            return true;
        }
        if (c < 0) return fail_at_next("EOF while parsing a list");
        if (c != ',') return fail_at_next("expected `,` or `]`");
        ++index_;
        c = skip_white_space();
        if (c == ']') return fail_at_next("trailing comma");
        if (c < 0) return fail_at_next(kEofValue);
    }
}

bool Parser::parse_object(Value& out) {
    std::vector<Member> members;
    int c = skip_white_space();
    if (c < 0) return fail_at_next("EOF while parsing an object");
    if (c != '}') {
        for (;;) {
            if (c == '}') return fail_at_next("trailing comma");
            if (c < 0) return fail_at_next(kEofValue);
            if (c != '"') return fail_at_next("key must be a string");
            ++index_;
            Member& member = members.emplace_back();
            if (!parse_string(member.key)) return false;
            c = skip_white_space();
            if (c < 0) return fail_at_next("EOF while parsing an object");
            if (c != ':') return fail_at_next("expected `:`");
            ++index_;
            if (!parse_value(member.value)) return false;
            c = skip_white_space();
            if (c == '}') break;
            if (c < 0) return fail_at_next("EOF while parsing an object");
            if (c != ',') return fail_at_next("expected `,` or `}`");
            ++index_;
            c = skip_white_space();
        }
    }
    ++index_;
    if (refuse_duplicate_keys_ && members.size() > 1) {
        std::vector<std::string_view> keys;
        keys.reserve(members.size());
        for (const Member& m : members) keys.push_back(m.key);
        std::sort(keys.begin(), keys.end());
        if (const auto twice = std::adjacent_find(keys.begin(), keys.end()); twice != keys.end())
            return fail("duplicate field `" + std::string(*twice) + "`");
    }
    out = Object::from_members(std::move(members));
    return true;
}

}  // namespace pavix::json::detail
