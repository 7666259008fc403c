#include "float_text.h"

#include <charconv>
#include <cstdlib>

namespace pavix::json::detail {

namespace {

// Lays out the digits of std::to_chars' shortest scientific form
// ("-1.2345e+02"): positionally when the decimal exponent of the first digit
// is between -5 and 15, otherwise as mantissa and exponent.
void lay_out(const char* begin, const char* end, std::string& out, ExponentSign sign) {
    if (begin != end && *begin == '-') {
        out.push_back('-');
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
            out.append("0.");
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits, static_cast<std::size_t>(count));
            return;
        }
        const int integer_digits = exponent + 1;
        if (count <= integer_digits) {
            out.append(digits, static_cast<std::size_t>(count));
            out.append(static_cast<std::size_t>(integer_digits - count), '0');
            out.append(".0");
        } else {
            out.append(digits, static_cast<std::size_t>(integer_digits));
            out.push_back('.');
            out.append(digits + integer_digits, static_cast<std::size_t>(count - integer_digits));
        }
        return;
    }
    out.push_back(digits[0]);
    if (count > 1) {
        out.push_back('.');
        out.append(digits + 1, static_cast<std::size_t>(count - 1));
    }
    out.push_back('e');
    if (exponent < 0) {
        out.push_back('-');
    } else if (sign == ExponentSign::always) {
        out.push_back('+');
    }
    char buffer[8];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(exponent));
    out.append(buffer, result.ptr);
}

template <class F>
void append(F value, std::string& out, ExponentSign sign) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    lay_out(buffer, result.ptr, out, sign);
}

}  // namespace

void append_float(double value, std::string& out, ExponentSign sign) { append(value, out, sign); }
void append_float(float value, std::string& out, ExponentSign sign) { append(value, out, sign); }

}  // namespace pavix::json::detail
