#pragma once
// The running remainder modulo 97 behind the IBAN check, shared by the IBAN
// test and the masker, which extends it word by word.

namespace pavix::capture::detail {

// Feeds one ASCII letter or digit into the remainder of the number that the
// IBAN rule reads: a digit is one decimal digit, a letter (either case) the
// two digits of its value, A = 10 to Z = 35.
constexpr unsigned iban_fold(unsigned remainder, char c) noexcept {
    if (c >= '0' && c <= '9') return (remainder * 10 + static_cast<unsigned>(c - '0')) % 97;
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    return (remainder * 100 + static_cast<unsigned>(upper - 'A' + 10)) % 97;
}

}  // namespace pavix::capture::detail
