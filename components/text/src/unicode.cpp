#include "pavix/text/unicode.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "pavix/base/utf.h"

namespace pavix::text {

using base::decode_utf8;

namespace {

// Start of the last (possibly malformed) sequence before `end`.
std::size_t previous_boundary(std::string_view text, std::size_t end) noexcept {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace

std::string_view trim_white_space_start(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        const auto c = decode_utf8(text, next);
        if (!c || !is_white_space(*c)) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim_white_space_end(std::string_view text) noexcept {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = previous_boundary(text, end);
        std::size_t next = start;
        const auto c = decode_utf8(text, next);
        if (!c || next != end || !is_white_space(*c)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) noexcept {
    return trim_white_space_end(trim_white_space_start(text));
}

bool is_blank(std::string_view text) noexcept { return trim_white_space_start(text).empty(); }

std::string collapse_white_space(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    bool pending_space = false;
    while (pos < text.size()) {
        if (const std::size_t blank = white_space_length_at(text, pos)) {
            pending_space = !out.empty();
            pos += blank;
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        std::size_t next = pos;
        decode_utf8(text, next);
        out.append(text.substr(pos, next - pos));
        pos = next;
    }
    return out;
}

std::size_t white_space_length_at(std::string_view text, std::size_t pos) noexcept {
    std::size_t next = pos;
    const auto c = decode_utf8(text, next);
    return c && is_white_space(*c) ? next - pos : 0;
}

namespace {

// The UTF-8 of a code point's lower case (at most 8 UTF-16 units).
struct Lowered {
    char32_t c = 0;  // 0: none yet (U+0000 never gets here)
    std::uint8_t length = 0;
    char bytes[24];
};

Lowered lower_with_icu(char32_t c) {
    // u_strToLower with the root locale applies the unconditional mappings of
    // SpecialCasing.txt; one code point at a time keeps it context-free.
    UChar source[2];
    int32_t source_length = 0;
    U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(c));
    UChar mapped[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(mapped, 8, source, source_length, "", &status);
    std::string out;
    if (U_FAILURE(status) || length > 8) {
        base::append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    } else {
        // Final sigma is context-dependent in ICU; a lone capital sigma maps
        // to the ordinary small sigma, which is what a per-character mapping
        // gives.
        for (int32_t i = 0; i < length;) {
            UChar32 lower;
            U16_NEXT(mapped, i, length, lower);
            base::append_utf8(out, static_cast<char32_t>(lower));
        }
    }
    Lowered lowered{.c = c, .length = static_cast<std::uint8_t>(out.size()), .bytes = {}};
    std::copy_n(out.data(), out.size(), lowered.bytes);
    return lowered;
}

}  // namespace

void append_lower(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        return;
    }
    // ICU's mapping costs far more than a text's other work; a text holds few
    // distinct characters, each mapped once and then found here.
    thread_local std::array<Lowered, 256> recent;
    Lowered& lowered = recent[c % recent.size()];
    if (lowered.c != c) lowered = lower_with_icu(c);
    out.append(lowered.bytes, lowered.length);
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (const auto byte = static_cast<unsigned char>(text[pos]); byte < 0x80) {
            out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        if (const auto c = decode_utf8(text, pos))
            append_lower(out, *c);
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

namespace {

constexpr char32_t kCapitalSigma = U'\u03A3';

// The first character in that direction that is not case-ignorable is cased.
bool cased_beyond_ignorable(std::string_view text, std::size_t from, bool backwards) {
    std::size_t pos = from;
    while (backwards ? pos > 0 : pos < text.size()) {
        std::size_t start = pos;
        if (backwards) {
            start = previous_boundary(text, pos);
        }
        std::size_t next = start;
        const auto c = decode_utf8(text, next);
        if (!c) return false;
        if (!u_hasBinaryProperty(static_cast<UChar32>(*c), UCHAR_CASE_IGNORABLE))
            return u_hasBinaryProperty(static_cast<UChar32>(*c), UCHAR_CASED);
        pos = backwards ? start : next;
    }
    return false;
}

}  // namespace

std::string to_lower_in_context(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const auto c = decode_utf8(text, pos);
        if (!c) {
            out.append(text.substr(start, pos - start));
        } else if (*c == kCapitalSigma && cased_beyond_ignorable(text, start, true) &&
                   !cased_beyond_ignorable(text, pos, false)) {
            out.append("\u03C2");
        } else {
            append_lower(out, *c);
        }
    }
    return out;
}

bool is_alphabetic(char32_t c) noexcept { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_uppercase(char32_t c) noexcept {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lowercase(char32_t c) noexcept {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_numeric(char32_t c) noexcept {
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) noexcept { return is_alphabetic(c) || is_numeric(c); }

bool is_printable(char32_t c) noexcept {
    if (c == U' ') return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        default:
            return true;
    }
}

namespace {

std::string normalize(std::string_view text, bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer =
        compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace

std::string to_nfd(std::string_view text) { return normalize(text, false); }

void append_nfd(std::string& out, char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposition;
    if (U_FAILURE(status) || !nfd->getDecomposition(static_cast<UChar32>(c), decomposition)) {
        base::append_utf8(out, c);
        return;
    }
    // The mapping is the full decomposition; normalising it once more puts
    // its marks in canonical order, which the mapping alone does not promise.
    const icu::UnicodeString ordered = nfd->normalize(decomposition, status);
    if (U_FAILURE(status)) {
        base::append_utf8(out, c);
        return;
    }
    ordered.toUTF8String(out);
}
std::string to_nfc(std::string_view text) { return normalize(text, true); }

}  // namespace pavix::text
