#pragma once
// Personal numbers in recorded text, and labels that name a secret.
//
// Everything here is a pure function of its arguments: no state, no settings,
// no failure, safe to call from any thread at the same time. Texts are UTF-8;
// malformed bytes are carried through unchanged and never split, and every
// character count below counts Unicode scalar values (a malformed subpart
// counting as one).

#include <span>
#include <string>
#include <string_view>

namespace pavix::capture {

// The mask for hidden text: four U+2022 BULLET characters.
inline constexpr std::string_view kHiddenTextMask = "\u2022\u2022\u2022\u2022";

// Masks e-mail addresses, payment-card numbers, UK telephone numbers, UK
// National Insurance numbers and IBANs. Each value becomes the mask followed by
// its last up to four characters; everything else is copied byte for byte.
// A number may be written across up to nine words ("0000 0000 0000 0018",
// "+44 (0)20 0000 0000"); the separators inside it vanish with it.
[[nodiscard]] std::string mask_sensitive_values(std::string_view text);

// Masks payment-card numbers and IBANs only, like mask_sensitive_values.
[[nodiscard]] std::string mask_payment_values(std::string_view text);

// The mask followed by the last min(4, n) characters of the value.
[[nodiscard]] std::string mask_keep_last_four(std::string_view value);

// Tests on a candidate: the "+" signs, ASCII digits and ASCII letters of one or
// more words, in order.
//
// 13 to 19 ASCII digits whose Luhn sum is a multiple of 10.
[[nodiscard]] bool passes_luhn_check(std::string_view candidate) noexcept;
// "+44" or "0044", an optional "0", then 9 or 10 digits; or "0" and 9 or 10
// digits.
[[nodiscard]] bool is_uk_phone_number(std::string_view candidate) noexcept;
// Two letters, six digits, then A, B, C or D; letters in either case.
[[nodiscard]] bool is_ni_number(std::string_view candidate) noexcept;
// 15 to 34 letters and digits, two letters then two digits first, whose
// rearranged number is 1 modulo 97. The country letters are not checked
// against a list.
[[nodiscard]] bool is_valid_iban(std::string_view candidate) noexcept;

// True when the core of a word (the word without the characters at its ends
// that are neither letters nor digits) holds "@" and the part after the
// first "@" holds "." but does not begin with it.
[[nodiscard]] bool looks_like_email(std::string_view core) noexcept;

// The words of a text for label matching: split where letters and digits end
// and where a new capitalised word begins ("userPassword", "APIKey"; not
// "PINs"), lower-cased character by character, joined by single spaces, with
// one space before and after. A text without letters or digits gives "  ".
[[nodiscard]] std::string normalise_label_words(std::string_view text);

// True when one of the labels names a password or another secret: a built-in
// word (in several languages) or one of the further words (the organisation's
// SensitiveFieldPatterns) occurs in it as consecutive whole words, or it holds
// one of the CJK words for a password anywhere. A further word without any
// letter or digit never matches: it would otherwise mark every element that
// has no readable label.
[[nodiscard]] bool label_means_password(std::span<const std::string_view> labels,
                                        std::span<const std::string> further_words);
[[nodiscard]] bool label_means_password(std::string_view label, std::span<const std::string> further_words);

}  // namespace pavix::capture
