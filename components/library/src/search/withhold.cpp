#include "pavix/library/search/withhold.h"

#include <array>
#include <vector>

#include "pavix/base/ascii.h"
#include "pavix/base/utf.h"
#include "pavix/text/unicode.h"
#include "search/text_chars.h"

namespace pavix::library {

namespace {

constexpr std::size_t kShortenedLength = 80;
constexpr std::size_t kLeadLength = 20;
constexpr std::size_t kLeadFromLength = 24;

// Where a lead's stretch ends: line breaks and the quotation marks that close
// a quoted value. U+2018 and U+2019 are left out on purpose: they are also
// apostrophes inside words.
constexpr std::array<char32_t, 13> kStopCharacters = {
    U'\n',     U'\r',     U'"',      U'\'',     U'\u00ab', U'\u00bb', U'\u201c',
    U'\u201d', U'\u201e', U'\u300c', U'\u300d', U'\u300e', U'\u300f',
};

bool is_stop_character(char32_t c) noexcept {
    for (const char32_t stop : kStopCharacters) {
        if (c == stop) return true;
    }
    return false;
}

bool is_word_character(char32_t c) noexcept {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return text::is_alphanumeric(c);
}

std::u32string_view trim_end(std::u32string_view text) noexcept {
    while (!text.empty() && text::is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

std::u32string_view trim(std::u32string_view text) noexcept {
    while (!text.empty() && text::is_white_space(text.front())) text.remove_prefix(1);
    return trim_end(text);
}

bool same_ignoring_case(char32_t a, char32_t b) {
    if (a == b) return true;
    if (a < 0x80 && b < 0x80) return base::ascii_lower(static_cast<char>(a)) == base::ascii_lower(static_cast<char>(b));
    std::string lower_a;
    std::string lower_b;
    text::append_lower(lower_a, a);
    text::append_lower(lower_b, b);
    return lower_a == lower_b;
}

}  // namespace

std::optional<std::size_t> match_typed_value_at(std::u32string_view text, std::size_t position,
                                                std::u32string_view pattern) {
    std::size_t i = 0;
    std::size_t j = position;
    while (i < pattern.size()) {
        if (text::is_white_space(pattern[i])) {
            if (j >= text.size() || !text::is_white_space(text[j])) return std::nullopt;
            while (j < text.size() && text::is_white_space(text[j])) ++j;
            while (i < pattern.size() && text::is_white_space(pattern[i])) ++i;
            continue;
        }
        if (j >= text.size() || !same_ignoring_case(text[j], pattern[i])) return std::nullopt;
        ++i;
        ++j;
    }
    return j;
}

std::string withhold_typed_value(std::string_view text, std::string_view value) {
    const DecodedText decoded_value = decode_text(value);
    const std::u32string_view trimmed = trim(decoded_value.chars);
    if (trimmed.empty()) return std::string(text);

    std::vector<std::u32string> whole_words;
    if (trimmed.size() > kShortenedLength) {
        std::u32string shortened(trim_end(trimmed.substr(0, kShortenedLength)));
        shortened += U"...";
        whole_words.push_back(std::move(shortened));
    }
    whole_words.emplace_back(trimmed);
    const std::optional<std::u32string_view> lead =
        trimmed.size() >= kLeadFromLength ? std::optional(trimmed.substr(0, kLeadLength)) : std::nullopt;

    const DecodedText decoded = decode_text(text);
    const std::u32string_view chars = decoded.chars;
    const auto copy = [&](std::string& out, std::size_t from, std::size_t to) {
        out.append(text.substr(decoded.offsets[from], decoded.offsets[to] - decoded.offsets[from]));
    };

    std::string out;
    out.reserve(text.size());
    std::size_t j = 0;
    while (j < chars.size()) {
        if (j > 0 && is_word_character(chars[j - 1])) {
            copy(out, j, j + 1);
            ++j;
            continue;
        }
        std::optional<std::size_t> end;
        for (const std::u32string& pattern : whole_words) {
            const auto matched = match_typed_value_at(chars, j, pattern);
            if (matched && (*matched == chars.size() || !is_word_character(chars[*matched]))) {
                end = matched;
                break;
            }
        }
        if (!end && lead) {
            if (auto matched = match_typed_value_at(chars, j, *lead)) {
                std::size_t stop = *matched;
                while (stop < chars.size() && !is_stop_character(chars[stop])) ++stop;
                end = stop;
            }
        }
        if (end) {
            out += kEllipsis;
            j = *end;
        } else {
            copy(out, j, j + 1);
            ++j;
        }
    }
    return out;
}

}  // namespace pavix::library
