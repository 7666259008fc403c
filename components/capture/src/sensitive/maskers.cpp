// The two maskers of personal numbers.
//
// The text is cut into words at white space; a number may span up to nine
// consecutive words ("0000 0000 0000 0018"). From every word the maskers try
// the longest run of following words whose letters, digits and "+" signs form
// a number that one of the tests accepts. Words are lexed lazily into a small
// window, and a run stops at the first character after which no test could
// still match, so a word of prose costs a look at its first few characters
// and the pass stays linear.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "pavix/base/ascii.h"
#include "pavix/base/utf.h"
#include "pavix/capture/sensitive.h"
#include "pavix/text/unicode.h"
#include "sensitive/iban_remainder.h"

namespace pavix::capture {

namespace {

// No test accepts a candidate longer than this (an IBAN has at most 34
// characters), and a candidate only grows as words are added.
constexpr std::size_t kLongestCandidate = 34;
// A number is sought across at most this many words.
constexpr std::size_t kMaxGroupWords = 9;

enum ByteClass : std::uint8_t {
    kSpace = 1,           // ASCII White_Space
    kTrailing = 2,        // sentence punctuation taken off the end of a word
    kOutsideGroup = 4,    // may not stand in a word of a number (all but A-Z a-z 0-9 + - ( ) .)
    kCandidate = 8,       // kept in a candidate: A-Z a-z 0-9 +
    kAt = 16,             // "@"
    kWideSpaceLead = 32,  // first byte of every non-ASCII White_Space character
    kLetter = 64,         // A-Z a-z
    // What the lexer must stop at; ordinary letters and digits have none of it.
    kLexerStop = kSpace | kOutsideGroup | kWideSpaceLead,
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0x09; c <= 0x0D; ++c) classes[c] |= kSpace;
    classes[' '] |= kSpace;
    for (const char c : std::string_view("!\"',.:;?")) classes[static_cast<unsigned char>(c)] |= kTrailing;
    for (int c = 0; c < 256; ++c) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) classes[c] |= kLetter;
        if (alnum || c == '+')
            classes[c] |= kCandidate;
        else if (!std::string_view("-().").contains(static_cast<char>(c)))
            classes[c] |= kOutsideGroup;
    }
    classes['@'] |= kAt;
    // U+0085 and U+00A0 (C2), U+1680 (E1), U+2000..U+205F (E2), U+3000 (E3).
    for (const int lead : {0xC2, 0xE1, 0xE2, 0xE3}) classes[lead] |= kWideSpaceLead;
    return classes;
}

constexpr auto kByteClasses = make_byte_classes();

std::uint8_t byte_class(char c) noexcept { return kByteClasses[static_cast<unsigned char>(c)]; }

// The end of the non-ASCII white-space character at text[pos], or pos when
// none starts there. Only the bytes marked kWideSpaceLead can begin one, and
// such a byte always begins a character, so a word can be scanned byte by
// byte.
std::size_t wide_space_end(std::string_view text, std::size_t pos) noexcept {
    return pos + text::white_space_length_at(text, pos);
}

struct Word {
    std::size_t start = 0;
    std::size_t end = 0;
    bool groupable = false;  // every byte may stand in a number
    bool has_at = false;
};

// The words of a text in order, lexed on demand into a window that holds the
// current word and the ones a number may still reach.
class WordWindow {
public:
    explicit WordWindow(std::string_view text) : text_(text) {}

    // The k-th word from the current one (k < kMaxGroupWords), or nullptr when
    // the text has fewer words.
    const Word* at(std::size_t k) noexcept {
        while (count_ <= k) {
            Word& next = ring_[(first_ + count_) % ring_.size()];
            if (!lex(next)) return nullptr;
            ++count_;
        }
        return &ring_[(first_ + k) % ring_.size()];
    }

    void drop(std::size_t k) noexcept {
        first_ = (first_ + k) % ring_.size();
        count_ -= k;
    }

private:
    bool is_space_at(std::size_t pos, std::uint8_t cls) const noexcept {
        return (cls & kSpace) || ((cls & kWideSpaceLead) && wide_space_end(text_, pos) != pos);
    }

    // Lexes the next word and takes its measure in the same pass. The bytes
    // taken off its end are never "@", and a word is groupable when its first
    // byte outside the group set lies in that tail.
    bool lex(Word& word) noexcept {
        const std::size_t n = text_.size();
        while (true) {
            while (scan_ < n) {
                const std::uint8_t cls = byte_class(text_[scan_]);
                if (cls & kSpace) {
                    ++scan_;
                } else if (cls & kWideSpaceLead) {
                    const std::size_t after = wide_space_end(text_, scan_);
                    if (after == scan_) break;
                    scan_ = after;
                } else {
                    break;
                }
            }
            if (scan_ == n) return false;
            const std::size_t start = scan_;
            std::size_t first_outside_group = n;
            bool has_at = false;
            while (scan_ < n) {
                const std::uint8_t cls = byte_class(text_[scan_]);
                if (!(cls & kLexerStop)) {  // the common case: a letter or a digit
                    ++scan_;
                    continue;
                }
                if (is_space_at(scan_, cls)) break;
                if ((cls & kOutsideGroup) && first_outside_group == n) first_outside_group = scan_;
                has_at = has_at || (cls & kAt);
                ++scan_;
            }
            // One punctuation mark after a word is common and a second rare:
            // the first is taken off without a branch.
            static_assert(kTrailing == 2);
            std::size_t end = scan_ - ((byte_class(text_[scan_ - 1]) & kTrailing) >> 1);
            while (end > start && (byte_class(text_[end - 1]) & kTrailing)) --end;
            if (end > start) {
                word.start = start;
                word.end = end;
                word.groupable = first_outside_group >= end;
                word.has_at = has_at;
                return true;
            }
        }
    }

    std::string_view text_;
    std::size_t scan_ = 0;
    std::array<Word, 16> ring_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The "+" signs, letters and digits of the words of a group so far, with
// what the tests need to know about them kept up to date as words are added,
// so that a group costs time in proportion to its characters.
class Candidate {
public:
    // Adds one "+", letter or digit. False, and nothing added, when the
    // candidate would grow beyond what any test accepts.
    bool add(char c) noexcept {
        if (length_ == kLongestCandidate) return false;
        const std::size_t i = length_;
        chars_[length_++] = c;
        const bool digit = is_ascii_digit(c);
        digits_ = digits_ && digit;
        if (i > 0) digits_after_first_ = digits_after_first_ && digit;
        no_plus_ = no_plus_ && c != '+';
        if (i < 2) {
            ni_shape_ = ni_shape_ && base::is_ascii_letter(c);
            iban_shape_ = iban_shape_ && base::is_ascii_letter(c);
        } else if (i < 4) {
            ni_shape_ = ni_shape_ && digit;
            iban_shape_ = iban_shape_ && digit;
        } else if (i < 8) {
            ni_shape_ = ni_shape_ && digit;
        }
        if (i >= 4 && c != '+') iban_rest_ = detail::iban_fold(iban_rest_, c);
        return true;
    }

    std::string_view text() const noexcept { return {chars_.data(), length_}; }

    bool matches(bool full) const noexcept {
        const std::string_view candidate = text();
        const std::size_t n = length_;
        if (n >= 13 && n <= 19 && digits_ && passes_luhn_check(candidate)) return true;
        if (full && n >= 10 && n <= 15 && digits_after_first_ && is_uk_phone_number(candidate)) return true;
        if (full && n == 9 && ni_shape_ && is_ni_number(candidate)) return true;
        return n >= 15 && iban_shape_ && no_plus_ && iban_remainder() == 1;
    }

    // False only when no candidate that begins with this one can pass a test,
    // so that adding characters cannot change the outcome any more.
    bool could_still_match(bool full) const noexcept {
        if (digits_ && length_ <= 19) return true;  // a card number
        if (iban_shape_ && no_plus_) return true;   // add() keeps the length within an IBAN's
        if (!full) return false;
        if (ni_shape_ && length_ <= 9) return true;
        // A telephone number is "+" or "0" and then digits, at most "0044",
        // "0" and 10 digits.
        const bool phone = length_ == 0 || ((chars_[0] == '+' || chars_[0] == '0') && digits_after_first_);
        return phone && length_ <= 15;
    }

private:
    // The IBAN remainder with the first four characters moved to the end.
    unsigned iban_remainder() const noexcept {
        unsigned remainder = iban_rest_;
        for (std::size_t i = 0; i < 4; ++i) remainder = detail::iban_fold(remainder, chars_[i]);
        return remainder;
    }

    std::array<char, kLongestCandidate> chars_;
    std::size_t length_ = 0;
    bool digits_ = true;              // every character a digit
    bool digits_after_first_ = true;  // every character after the first a digit
    bool no_plus_ = true;
    bool ni_shape_ = true;    // two letters, then digits, as far as it goes
    bool iban_shape_ = true;  // two letters, then two digits, as far as it goes
    unsigned iban_rest_ = 0;  // remainder modulo 97 of the characters from the fifth on
};

struct NumberMatch {
    Candidate candidate;
    std::size_t last_word = 0;  // offset from the first word
};

// A candidate that begins with three letters fails every test whatever
// follows: card and telephone numbers begin with a digit or "+", National
// Insurance numbers and IBANs with two letters and a digit. Most words of
// prose begin so, and this spares them the full look.
bool begins_with_three_letters(std::string_view word) noexcept {
    return word.size() >= 3 && (byte_class(word[0]) & byte_class(word[1]) & byte_class(word[2]) & kLetter);
}

// The longest matching candidate of the words starting at the current one.
std::optional<NumberMatch> find_number(std::string_view text, WordWindow& words, bool full) noexcept {
    const Word* first = words.at(0);
    if (begins_with_three_letters(text.substr(first->start, first->end - first->start))) return std::nullopt;
    Candidate candidate;
    std::optional<NumberMatch> best;
    for (std::size_t k = 0; k < kMaxGroupWords; ++k) {
        const Word* word = words.at(k);
        if (word == nullptr || !word->groupable) return best;
        for (std::size_t i = word->start; i < word->end; ++i) {
            if (!(byte_class(text[i]) & kCandidate)) continue;
            // Once no test can match, neither this word nor a later one can
            // complete a number.
            if (!candidate.add(text[i]) || !candidate.could_still_match(full)) return best;
        }
        if (candidate.matches(full)) best = NumberMatch{candidate, k};
    }
    return best;
}

bool is_alphanumeric_at(std::string_view text, std::size_t& pos) noexcept {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        ++pos;
        return is_ascii_digit(static_cast<char>(byte)) || base::is_ascii_letter(static_cast<char>(byte));
    }
    const auto c = base::decode_utf8(text, pos);
    return c && text::is_alphanumeric(*c);
}

// The word without the characters at its ends that are neither letters nor
// digits (malformed bytes count as neither).
std::string_view email_core(std::string_view word) noexcept {
    std::size_t first = word.size(), last_end = 0;
    std::size_t pos = 0;
    while (pos < word.size()) {
        const std::size_t start = pos;
        if (is_alphanumeric_at(word, pos)) {
            if (first == word.size()) first = start;
            last_end = pos;
        }
    }
    return first < last_end ? word.substr(first, last_end - first) : std::string_view();
}

std::string mask_values(std::string_view text, bool full) {
    std::string out;
    out.reserve(text.size());
    WordWindow words(text);
    std::size_t mark = 0;  // text before it has been written
    while (const Word* word = words.at(0)) {
        if (full && word->has_at) {
            const std::string_view core = email_core(text.substr(word->start, word->end - word->start));
            if (looks_like_email(core)) {
                out.append(text.substr(mark, word->start - mark));
                out.append(mask_keep_last_four(core));
                mark = word->end;
                words.drop(1);
                continue;
            }
        }
        const auto match = find_number(text, words, full);
        if (!match) {
            words.drop(1);
            continue;
        }
        out.append(text.substr(mark, word->start - mark));
        out.append(kHiddenTextMask);
        // The candidate is ASCII, so its last four characters are its last four bytes.
        const std::string_view candidate = match->candidate.text();
        out.append(candidate.substr(candidate.size() - std::min<std::size_t>(candidate.size(), 4)));
        mark = words.at(match->last_word)->end;
        words.drop(match->last_word + 1);
    }
    out.append(text.substr(mark));
    return out;
}

}  // namespace

std::string mask_sensitive_values(std::string_view text) { return mask_values(text, true); }

std::string mask_payment_values(std::string_view text) { return mask_values(text, false); }

}  // namespace pavix::capture
