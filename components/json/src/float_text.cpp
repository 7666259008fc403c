#include "float_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace pavix::json::detail {

namespace {

char* fill(char* out, std::size_t count, char c) noexcept {
    std::memset(out, c, count);
    return out + count;
}

char* copy(char* out, const char* from, std::size_t count) noexcept {
    std::memcpy(out, from, count);
    return out + count;
}

// Lays out the digits of std::to_chars' shortest scientific form
// ("-1.2345e+02"): positionally when the decimal exponent of the first digit
// is between -5 and 15, otherwise as mantissa and exponent.
char* lay_out(const char* begin, const char* end, char* out, ExponentSign sign) noexcept {
    if (begin != end && *begin == '-') {
        *out++ = '-';
        ++begin;
    }
    char digits[32];
    int count = 0;
    const char* p = begin;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    int exponent = 0;
    if (p != end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

    if (exponent >= -5 && exponent <= 15) {
        if (exponent < 0) {
            out = copy(out, "0.", 2);
            out = fill(out, static_cast<std::size_t>(-exponent - 1), '0');
            return copy(out, digits, static_cast<std::size_t>(count));
        }
        const int integer_digits = exponent + 1;
        if (count <= integer_digits) {
            out = copy(out, digits, static_cast<std::size_t>(count));
            out = fill(out, static_cast<std::size_t>(integer_digits - count), '0');
            return copy(out, ".0", 2);
        }
        out = copy(out, digits, static_cast<std::size_t>(integer_digits));
        *out++ = '.';
        return copy(out, digits + integer_digits, static_cast<std::size_t>(count - integer_digits));
    }
    *out++ = digits[0];
    if (count > 1) {
        *out++ = '.';
        out = copy(out, digits + 1, static_cast<std::size_t>(count - 1));
    }
    *out++ = 'e';
    if (exponent < 0) {
        *out++ = '-';
    } else if (sign == ExponentSign::always) {
        *out++ = '+';
    }
    return std::to_chars(out, out + 8, std::abs(exponent)).ptr;
}

template <class F>
char* format(F value, char* out, ExponentSign sign) noexcept {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return lay_out(buffer, result.ptr, out, sign);
}

template <class F>
void append(F value, std::string& out, ExponentSign sign) {
    char buffer[kFloatTextMax];
    out.append(buffer, format(value, buffer, sign));
}

}  // namespace

char* format_float(double value, char* out, ExponentSign sign) noexcept { return format(value, out, sign); }
char* format_float(float value, char* out, ExponentSign sign) noexcept { return format(value, out, sign); }
void append_float(double value, std::string& out, ExponentSign sign) { append(value, out, sign); }
void append_float(float value, std::string& out, ExponentSign sign) { append(value, out, sign); }

}  // namespace pavix::json::detail
