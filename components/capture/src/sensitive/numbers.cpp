// The tests a masked number must pass, and how a masked value is written.

#include <array>
#include <cstddef>

#include "pavix/base/utf.h"
#include "pavix/capture/sensitive.h"
#include "sensitive/iban_remainder.h"

namespace pavix::capture {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_upper_letter(char c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_letter(char c) noexcept { return is_upper_letter(c) || (c >= 'a' && c <= 'z'); }
constexpr char to_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool all_digits(std::string_view text) noexcept {
    for (const char c : text)
        if (!is_digit(c)) return false;
    return true;
}

bool is_national_number(std::string_view digits) noexcept {
    return (digits.size() == 9 || digits.size() == 10) && all_digits(digits);
}

}  // namespace

std::string mask_keep_last_four(std::string_view value) {
    // Start offsets of the last four characters; malformed bytes count as
    // characters the way the decoder splits them, so the tail never begins
    // inside a sequence.
    std::array<std::size_t, 4> starts{};
    std::size_t seen = 0;
    std::size_t pos = 0;
    while (pos < value.size()) {
        starts[seen % 4] = pos;
        ++seen;
        if (static_cast<unsigned char>(value[pos]) < 0x80)
            ++pos;
        else
            base::decode_utf8(value, pos);
    }
    std::string out(kHiddenTextMask);
    if (seen > 0) out.append(value.substr(seen < 4 ? 0 : starts[seen % 4]));
    return out;
}

bool passes_luhn_check(std::string_view candidate) noexcept {
    if (candidate.size() < 13 || candidate.size() > 19 || !all_digits(candidate)) return false;
    unsigned sum = 0;
    bool doubled = false;
    for (auto it = candidate.rbegin(); it != candidate.rend(); ++it) {
        unsigned digit = static_cast<unsigned>(*it - '0');
        if (doubled) {
            digit *= 2;
            if (digit > 9) digit -= 9;
        }
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool is_uk_phone_number(std::string_view candidate) noexcept {
    for (const std::string_view prefix : {std::string_view("+44"), std::string_view("0044")}) {
        if (!candidate.starts_with(prefix)) continue;
        std::string_view rest = candidate.substr(prefix.size());
        if (rest.starts_with('0')) rest.remove_prefix(1);
        return is_national_number(rest);
    }
    return candidate.starts_with('0') && is_national_number(candidate.substr(1));
}

bool is_ni_number(std::string_view candidate) noexcept {
    if (candidate.size() != 9) return false;
    if (!is_letter(candidate[0]) || !is_letter(candidate[1])) return false;
    if (!all_digits(candidate.substr(2, 6))) return false;
    const char last = to_upper(candidate[8]);
    return last >= 'A' && last <= 'D';
}

bool is_valid_iban(std::string_view candidate) noexcept {
    if (candidate.size() < 15 || candidate.size() > 34) return false;
    if (!is_letter(candidate[0]) || !is_letter(candidate[1]) || !is_digit(candidate[2]) || !is_digit(candidate[3]))
        return false;
    for (const char c : candidate)
        if (!is_digit(c) && !is_letter(c)) return false;
    // The first four characters move to the end.
    unsigned remainder = 0;
    for (const char c : candidate.substr(4)) remainder = detail::iban_fold(remainder, c);
    for (const char c : candidate.substr(0, 4)) remainder = detail::iban_fold(remainder, c);
    return remainder == 1;
}

bool looks_like_email(std::string_view core) noexcept {
    const std::size_t at = core.find('@');
    if (at == std::string_view::npos) return false;
    const std::string_view domain = core.substr(at + 1);
    return domain.find('.') != std::string_view::npos && !domain.starts_with('.');
}

}  // namespace pavix::capture
