#include "parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "pavix/base/utf.h"
#include "scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pavix::json::detail {

namespace {

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kInvalidNumber = "invalid number";
// Objects with more members are ordered by a merge sort.
constexpr std::size_t kInsertionLimit = 32;

bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

bool is_white_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// UTF-8 validity as base::is_valid_utf8 judges it (no overlong forms, no
// surrogates, nothing above U+10FFFF), passing over ASCII eight bytes at a
// time.
bool is_valid_utf8(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        if (size - pos >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + pos, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                pos += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[pos];
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        std::size_t length = 0;
        // The second byte's bounds exclude overlong forms, surrogates and
        // values above U+10FFFF; the later bytes need only be continuations.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (size - pos < length || bytes[pos + 1] < low || bytes[pos + 1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if ((bytes[pos + i] & 0xC0) != 0x80) return false;
        }
        pos += length;
    }
    return true;
}

// Byte order of keys (negative, zero or positive as for compare), deciding
// most pairs by their first bytes.
int compare_keys(std::string_view a, std::string_view b) noexcept {
    if (!a.empty() && !b.empty() && a.front() != b.front()) {
        return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front()) ? -1 : 1;
    }
    return a.compare(b);
}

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

int Parser::skip_white_space_run() noexcept {
    const std::size_t size = text_.size();
    if (index_ < size && !is_white_space(text_[index_])) return static_cast<unsigned char>(text_[index_]);
#if defined(__SSE2__)
    // Pretty text puts a line break and an indent before most values.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    while (size - index_ >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + index_));
        const __m128i blank =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, space), _mm_cmpeq_epi8(chunk, line_feed)),
                         _mm_or_si128(_mm_cmpeq_epi8(chunk, tab), _mm_cmpeq_epi8(chunk, carriage_return)));
        const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (other != 0) {
            index_ += static_cast<std::size_t>(__builtin_ctz(other));
            return static_cast<unsigned char>(text_[index_]);
        }
        index_ += 16;
    }
#endif
    while (index_ < size) {
        const char c = text_[index_];
        if (!is_white_space(c)) return static_cast<unsigned char>(c);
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
            out.reset();
            return true;
        case 't':
            ++index_;
            if (!parse_ident("rue")) return false;
            out.become_bool(true);
            return true;
        case 'f':
            ++index_;
            if (!parse_ident("alse")) return false;
            out.become_bool(false);
            return true;
        case '-': {
            const std::size_t start = index_++;
            return parse_number(out, start, true);
        }
        case '"':
            ++index_;
            return parse_string_value(out);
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
            out.become_number(Number(significand));
        } else if (significand == 0) {
            out.become_number(Number(-0.0));  // "-0" is a float
        } else if (significand <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            out.become_number(Number(static_cast<std::int64_t>(0 - significand)));
        } else {
            out.become_number(Number(-static_cast<double>(significand)));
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
    out.become_number(Number(value));
    return true;
}

bool Parser::parse_string(std::string& out) {
    const std::size_t size = text_.size();
    std::size_t start = index_;
    bool non_ascii = false;
    for (;;) {
        index_ = next_special_byte(text_.data(), index_, size, non_ascii);
        if (index_ == size) return fail(kEofString);
        const char c = text_[index_];
        if (c == '"') {
            out.append(text_.data() + start, index_ - start);
            ++index_;
            // serde_json checks the text after the closing quote.
            if (non_ascii && !is_valid_utf8(out)) return fail("invalid unicode code point");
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

bool Parser::parse_string_value(Value& out) {
    // Most strings hold no escape: they are made from the text at once.
    const std::size_t start = index_;
    bool non_ascii = false;
    const std::size_t end = next_special_byte(text_.data(), index_, text_.size(), non_ascii);
    if (end < text_.size() && text_[end] == '"') {
        const std::string_view content = text_.substr(start, end - start);
        index_ = end + 1;
        if (non_ascii && !is_valid_utf8(content)) return fail("invalid unicode code point");
        out.reset();
        new (&out.string_) std::string(content);
        out.kind_ = Kind::string;
        return true;
    }
    return parse_string(out.become_string());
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
    int c = skip_white_space();
    if (c < 0) return fail_at_next("EOF while parsing a list");
    if (c == ']') {
        ++index_;
        out.become_array(Array());
        return true;
    }
    const std::size_t mark = elements_.size();
    for (;;) {
        if (!parse_value(elements_.push())) {
            elements_.pop_to(mark);
            return false;
        }
        c = skip_white_space();
        if (c == ']') {
            ++index_;
            break;
        }
        const char* problem = c < 0 ? "EOF while parsing a list" : c != ',' ? "expected `,` or `]`" : nullptr;
        if (problem == nullptr) {
            ++index_;
            c = skip_white_space();
            problem = c == ']' ? "trailing comma" : c < 0 ? kEofValue : nullptr;
        }
        if (problem != nullptr) {
            elements_.pop_to(mark);
            return fail_at_next(problem);
        }
    }
    // One allocation of the final size; each element moves once.
    Array array;
    array.reserve(elements_.size() - mark);
    for (std::size_t i = mark; i < elements_.size(); ++i) array.push_back(std::move(elements_[i]));
    elements_.pop_to(mark);
    out.become_array(std::move(array));
    return true;
}

bool Parser::parse_object(Value& out) {
    const std::size_t mark = members_.size();
    const auto failed = [&](bool) {
        members_.pop_to(mark);
        return false;
    };
    int c = skip_white_space();
    if (c < 0) return failed(fail_at_next("EOF while parsing an object"));
    if (c != '}') {
        for (;;) {
            if (c == '}') return failed(fail_at_next("trailing comma"));
            if (c < 0) return failed(fail_at_next(kEofValue));
            if (c != '"') return failed(fail_at_next("key must be a string"));
            ++index_;
            Member& member = members_.push();
            if (!parse_string(member.key)) return failed(false);
            c = skip_white_space();
            if (c < 0) return failed(fail_at_next("EOF while parsing an object"));
            if (c != ':') return failed(fail_at_next("expected `:`"));
            ++index_;
            if (!parse_value(member.value)) return failed(false);
            c = skip_white_space();
            if (c == '}') break;
            if (c < 0) return failed(fail_at_next("EOF while parsing an object"));
            if (c != ',') return failed(fail_at_next("expected `,` or `}`"));
            ++index_;
            c = skip_white_space();
        }
    }
    ++index_;
    const bool finished = finish_object(out, mark);
    members_.pop_to(mark);
    return finished;
}

bool Parser::finish_object(Value& out, std::size_t mark) {
    const std::size_t count = members_.size() - mark;
    keys_.clear();
    for (std::size_t i = 0; i < count; ++i) keys_.push_back(members_[mark + i].key);
    // The members' indices in key order, equal keys in text order: the
    // members themselves move once, into the object. Parsed documents mostly
    // list their keys in order already, and objects are small: each index
    // is inserted after the last index whose key is not greater.
    order_.clear();
    bool repeats = false;
    if (count <= kInsertionLimit) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view key = keys_[i];
            std::size_t at = order_.size();
            while (at > 0) {
                const int order = compare_keys(key, keys_[order_[at - 1]]);
                repeats = repeats || order == 0;
                if (order >= 0) break;
                --at;
            }
            order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint32_t>(i));
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) order_.push_back(static_cast<std::uint32_t>(i));
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys_[a] < keys_[b]; });
        repeats = true;  // looked for below
    }
    std::size_t kept = count;
    if (repeats) {
        // Of equal keys the last one in the text wins.
        kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 1 < count && keys_[order_[i]] == keys_[order_[i + 1]]) {
                if (refuse_duplicate_keys_) return fail("duplicate field `" + std::string(keys_[order_[i]]) + "`");
                continue;
            }
            order_[kept++] = order_[i];
        }
    }
    Object& object = out.become_object();
    object.members_.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) object.members_.push_back(std::move(members_[mark + order_[i]]));
    return true;
}

}  // namespace pavix::json::detail
