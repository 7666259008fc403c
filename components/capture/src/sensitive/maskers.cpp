// The two maskers of personal numbers.
//
// The text is cut into words at white space; a number may span up to nine
// consecutive words ("0000 0000 0000 0018"). From every word the maskers try
// the longest run of following words whose letters, digits and "+" signs form
// a number that one of the tests accepts. Words are lexed lazily into a small
// window, and a run stops as soon as no further word could make it match, so
// ordinary prose costs one look per word and the pass stays linear.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "pavix/base/utf.h"
#include "pavix/capture/sensitive.h"
#include "pavix/text/unicode.h"

namespace pavix::capture {

namespace {

// No test accepts a candidate longer than this (an IBAN has at most 34
// characters), and a candidate only grows as words are added.
constexpr std::size_t kLongestCandidate = 34;
// A number is sought across at most this many words.
constexpr std::size_t kMaxGroupWords = 9;

enum ByteClass : std::uint8_t {
    kSpace = 1,          // ASCII White_Space
    kTrailing = 2,       // sentence punctuation taken off the end of a word
    kGroup = 4,          // may stand in a word of a number: A-Z a-z 0-9 + - ( ) .
    kCandidate = 8,      // kept in a candidate: A-Z a-z 0-9 +
    kAt = 16,            // "@"
    kWideSpaceLead = 32  // first byte of every non-ASCII White_Space character
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0x09; c <= 0x0D; ++c) classes[c] |= kSpace;
    classes[' '] |= kSpace;
    for (const char c : std::string_view("!\"',.:;?")) classes[static_cast<unsigned char>(c)] |= kTrailing;
    for (int c = 0; c < 128; ++c) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || c == '+') classes[c] |= kGroup | kCandidate;
    }
    for (const char c : std::string_view("-().")) classes[static_cast<unsigned char>(c)] |= kGroup;
    classes['@'] |= kAt;
    // U+0085 and U+00A0 (C2), U+1680 (E1), U+2000..U+205F (E2), U+3000 (E3).
    for (const int lead : {0xC2, 0xE1, 0xE2, 0xE3}) classes[lead] |= kWideSpaceLead;
    return classes;
}

constexpr auto kByteClasses = make_byte_classes();

std::uint8_t byte_class(char c) noexcept { return kByteClasses[static_cast<unsigned char>(c)]; }

// The end of the white-space character at text[pos], or pos when none starts
// there. Only the bytes marked kWideSpaceLead can begin a non-ASCII one, and
// such a byte always begins a character, so a word can be scanned byte by byte.
std::size_t white_space_end(std::string_view text, std::size_t pos) noexcept {
    const std::uint8_t cls = byte_class(text[pos]);
    if (cls & kSpace) return pos + 1;
    if (!(cls & kWideSpaceLead)) return pos;
    std::size_t next = pos;
    const auto c = base::decode_utf8(text, next);
    return c && text::is_white_space(*c) ? next : pos;
}

struct Word {
    std::size_t start = 0;
    std::size_t end = 0;
    bool examined = false;
    bool groupable = false;  // every byte may stand in a number
    bool has_at = false;
    std::uint8_t length = 0;  // candidate characters; kLongestCandidate + 1 means "too many"
    std::array<char, kLongestCandidate + 1> chars;
};

void examine(std::string_view text, Word& word) noexcept {
    std::uint8_t all = 0xFF;
    std::uint8_t any = 0;
    std::size_t length = 0;
    for (std::size_t i = word.start; i < word.end; ++i) {
        const std::uint8_t cls = byte_class(text[i]);
        all &= cls;
        any |= cls;
        if ((cls & kCandidate) && length <= kLongestCandidate) word.chars[length++] = text[i];
    }
    word.examined = true;
    word.groupable = (all & kGroup) != 0;
    word.has_at = (any & kAt) != 0;
    word.length = static_cast<std::uint8_t>(length);
}

// The words of a text in order, lexed on demand into a window that holds the
// current word and the ones a number may still reach.
class WordWindow {
public:
    explicit WordWindow(std::string_view text) : text_(text) {}

    // The k-th word from the current one (k < kMaxGroupWords), examined, or
    // nullptr when the text has fewer words.
    Word* at(std::size_t k) noexcept {
        while (count_ <= k) {
            Word& next = ring_[(first_ + count_) % ring_.size()];
            if (!lex(next)) return nullptr;
            ++count_;
        }
        Word& word = ring_[(first_ + k) % ring_.size()];
        if (!word.examined) examine(text_, word);
        return &word;
    }

    void drop(std::size_t k) noexcept {
        first_ = (first_ + k) % ring_.size();
        count_ -= k;
    }

private:
    bool lex(Word& word) noexcept {
        const std::size_t n = text_.size();
        while (true) {
            while (scan_ < n) {
                const std::size_t after = white_space_end(text_, scan_);
                if (after == scan_) break;
                scan_ = after;
            }
            if (scan_ == n) return false;
            const std::size_t start = scan_;
            while (scan_ < n) {
                const std::uint8_t cls = byte_class(text_[scan_]);
                if (cls & kSpace) break;
                if ((cls & kWideSpaceLead) && white_space_end(text_, scan_) != scan_) break;
                ++scan_;
            }
            std::size_t end = scan_;
            while (end > start && (byte_class(text_[end - 1]) & kTrailing)) --end;
            if (end > start) {
                word.start = start;
                word.end = end;
                word.examined = false;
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
bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// False only when no candidate that begins with this one can pass a test, so
// that adding words cannot change the outcome any more.
bool could_still_match(std::string_view candidate, bool full) noexcept {
    bool digits = true, digits_after_first = true, no_plus = true;
    bool ni = candidate.size() <= 9, iban = true;  // two letters, then digits
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        const char c = candidate[i];
        const bool digit = is_ascii_digit(c);
        digits = digits && digit;
        if (i > 0) digits_after_first = digits_after_first && digit;
        no_plus = no_plus && c != '+';
        if (i < 2) {
            ni = ni && is_ascii_letter(c);
            iban = iban && is_ascii_letter(c);
        } else if (i < 4) {
            ni = ni && digit;
            iban = iban && digit;
        } else if (i < 8) {
            ni = ni && digit;
        }
    }
    if (digits && candidate.size() <= 19) return true;  // a card number
    if (no_plus && iban) return true;                   // callers keep the length within an IBAN's
    if (!full) return false;
    if (ni) return true;
    // A telephone number is "+" or "0" and then digits, at most "0044", "0"
    // and 10 digits.
    const bool phone = candidate.empty() || ((candidate[0] == '+' || candidate[0] == '0') && digits_after_first);
    return phone && candidate.size() <= 15;
}

bool candidate_matches(std::string_view candidate, bool full) noexcept {
    return passes_luhn_check(candidate) || (full && (is_uk_phone_number(candidate) || is_ni_number(candidate))) ||
           is_valid_iban(candidate);
}

struct NumberMatch {
    std::array<char, kLongestCandidate> candidate;
    std::size_t length = 0;
    std::size_t last_word = 0;  // offset from the first word
};

// The longest matching candidate of the words starting at the current one.
std::optional<NumberMatch> find_number(WordWindow& words, bool full) noexcept {
    NumberMatch current;
    std::optional<NumberMatch> best;
    for (std::size_t k = 0; k < kMaxGroupWords; ++k) {
        const Word* word = words.at(k);
        if (word == nullptr || !word->groupable) break;
        if (current.length + word->length > kLongestCandidate) break;
        std::memcpy(current.candidate.data() + current.length, word->chars.data(), word->length);
        current.length += word->length;
        const std::string_view candidate(current.candidate.data(), current.length);
        if (candidate_matches(candidate, full)) {
            current.last_word = k;
            best = current;
        }
        if (!could_still_match(candidate, full)) break;
    }
    return best;
}

bool is_alphanumeric_at(std::string_view text, std::size_t& pos) noexcept {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        ++pos;
        return is_ascii_digit(static_cast<char>(byte)) || is_ascii_letter(static_cast<char>(byte));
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
        const auto match = find_number(words, full);
        if (!match) {
            words.drop(1);
            continue;
        }
        out.append(text.substr(mark, word->start - mark));
        out.append(kMask);
        // The candidate is ASCII, so its last four characters are its last four bytes.
        const std::size_t tail = match->length < 4 ? match->length : 4;
        out.append(match->candidate.data() + match->length - tail, tail);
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
