#pragma once
// ASCII-only case rules, for names that Windows compares that way (class
// names, executable names, desktop names): only A-Z and a-z are folded, every
// other byte is compared as it is.

#include <algorithm>
#include <string>
#include <string_view>

namespace pavix::base {

[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when both have the same length and are equal after folding A-Z to a-z.
[[nodiscard]] constexpr bool eq_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// A copy with A-Z folded to a-z.
[[nodiscard]] inline std::string to_ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace pavix::base
