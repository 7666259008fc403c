#include "pavix/capture/sensitive.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/mask_notation.h"

namespace pavix::capture {
namespace {

using test_support::with_mask;

std::string masked(std::string_view tail) { return std::string(kHiddenTextMask) + std::string(tail); }

struct MaskCase {
    std::string_view input;
    std::string_view full;     // "~~~~" stands for the mask; "=" means unchanged
    std::string_view payment;  // likewise
};

void check_maskers(std::span<const MaskCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto expect = [&](std::string_view want) { return want == "=" ? std::string(c.input) : with_mask(want); };
        EXPECT_EQ(mask_sensitive_values(c.input), expect(c.full));
        EXPECT_EQ(mask_payment_values(c.input), expect(c.payment));
    }
}

TEST(MaskValues, WorkedExamples) {
    const MaskCase cases[] = {
        {"Card 0000 0000 0000 0018 expires", "Card ~~~~0018 expires", "Card ~~~~0018 expires"},
        {"Card 0000 0000 0000 0001 expires", "=", "="},  // the Luhn sum fails
        {"Call 07000 000000.", "Call ~~~~0000.", "="},
        {"Call +44 (0)20 0000 0000 today", "Call ~~~~0000 today", "="},
        {"NI number QQ 00 00 00 A", "NI number ~~~~000A", "="},
        {"IBAN ZZ66 0000 0000 0000 0000, thanks", "IBAN ~~~~0000, thanks", "IBAN ~~~~0000, thanks"},
        {"Ref 0000-0000-0000-0018", "Ref ~~~~0018", "Ref ~~~~0018"},
        {"Call +1 555 010 9999", "=", "="},  // only country code 44
        {"Call +1 000 000 0000", "Call +1 ~~~~0000", "="},
        {"NI: qq000000d", "NI: ~~~~000d", "="},
        {"Mail me at jo.bloggs@example.com please", "Mail me at ~~~~.com please", "="},
    };
    check_maskers(cases);
}

TEST(MaskValues, EdgeCases) {
    const MaskCase cases[] = {
        {"", "=", "="},
        {" \t\n\u00a0\u3000 ", "=", "="},
        {"0000000000000000", "~~~~0000", "~~~~0000"},                    // sixteen zeros pass Luhn
        {"id 000000000000 ok", "=", "="},                                // twelve digits: no card, no phone
        {"0123456789", "~~~~6789", "="},                                 // ten digits from 0: a phone number
        {"x 01234567890 y", "x ~~~~7890 y", "="},                        // eleven
        {"0000\u00a00000\u00a00000\u00a00018", "~~~~0018", "~~~~0018"},  // no-break spaces split words
        {"0000, 0000, 0000, 0018, next", "~~~~0018, next", "~~~~0018, next"},
        {"(0000 0000 0000 0018)", "~~~~0018", "~~~~0018"},  // the parentheses are part of the words
        {"on 01/02/2000 0000000000000", "on 01/02/2000 ~~~~0000", "on 01/02/2000 ~~~~0000"},
        {"0000 0000 0000 001\u00e9 8", "=", "="},  // a non-ASCII word ends the group
        {"Total 4000 0000 0000 0002 paid", "Total ~~~~0002 paid", "Total ~~~~0002 paid"},
        {"+44", "=", "="},
        {"0044", "=", "="},
        {"+44 2000000000", "~~~~0000", "="},
        {"0044 020 0000 0000", "~~~~0000", "="},
        {"+44 2000", "=", "="},
        {"Write to <jo@example.org>.", "Write to ~~~~.org.", "="},
        {"(jo@example.org)", "~~~~.org", "="},
        {"jo@example no@.example jo@", "=", "="},
        {"jo@example 0000 0000 0000 0018", "jo@example ~~~~0018", "jo@example ~~~~0018"},
        {"0000 0000 0000 00@18", "=", "="},  // "@" ends a group
        {"a@b.c", "~~~~@b.c", "="},          // fewer than four after the mask is fine
        {"QX49 ABCD 1234 5678 9012 34", "~~~~1234", "~~~~1234"},
        {"qx49abcd12345678901234", "~~~~1234", "~~~~1234"},
        {"XY7511111111111", "~~~~1111", "~~~~1111"},                     // 15 characters, the shortest IBAN
        {"XY29111111111111111111111111111111", "~~~~1111", "~~~~1111"},  // 34, the longest
        {"XY621111111111111111111111111111111", "=", "="},               // 35 is too long
        {"0000 0000 0000 0018 0000", "~~~~0018 0000", "~~~~0018 0000"},  // the longest match wins
        {"0000 0000 0000 0018 -", "~~~~0018", "~~~~0018"},               // a word adding nothing still extends it
    };
    check_maskers(cases);
}

TEST(MaskValues, NumbersAreSoughtAcrossAtMostNineWords) {
    // From the first word nine words give only nine digits; from the second
    // they reach the thirteen of a card number.
    EXPECT_EQ(mask_payment_values("0 0 0 0 0 0 0 0 00000"), masked("0000"));
    EXPECT_EQ(mask_payment_values("0 0 0 0 0 0 0 0 0 00000"), "0 " + masked("0000"));
}

TEST(MaskValues, MalformedBytesAreCopiedAndNeverSplit) {
    const std::string input = "\xff\xfe 0000 0000 0000 0018 \xe2\x80 x@y.z\xc3";
    const std::string full = mask_sensitive_values(input);
    EXPECT_EQ(full, "\xff\xfe " + masked("0018") + " \xe2\x80 " + masked("@y.z"));
    EXPECT_EQ(mask_payment_values("\xe2\x80\x80"), "\xe2\x80\x80");  // U+2000 alone
}

TEST(MaskKeepLastFour, KeepsWholeCharacters) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"ab", "ab"},
        {"abcd", "abcd"},
        {"abcdef", "cdef"},
        {"\u5bc6\u7801\u00e9\u00e9\u00e9", "\u7801\u00e9\u00e9\u00e9"},
        {"ab\xff\xe2\x82", "ab\xff\xe2\x82"},  // two malformed subparts count as two characters
    };
    for (const auto& [value, tail] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(mask_keep_last_four(value), masked(tail));
    }
}

TEST(CandidateTests, FollowTheirRules) {
    struct Case {
        std::string_view candidate;
        bool luhn, phone, ni, iban;
    };
    const Case cases[] = {
        {"0000000000000", true, false, false, false},  // 13 digits
        {"000000000000", false, false, false, false},  // 12
        {"4000000000000000006", true, false, false, false},
        {"40000000000000000060", false, false, false, false},  // 20 digits
        {"0000000000000018", true, false, false, false},
        {"0000000000000001", false, false, false, false},
        {"07000000000", false, true, false, false},
        {"0700000000", false, true, false, false},
        {"070000000", false, false, false, false},
        {"070000000000", false, false, false, false},
        {"+4402000000000", false, true, false, false},
        {"+442000000000", false, true, false, false},
        {"+44200000000", false, true, false, false},
        {"+4420000000", false, false, false, false},
        {"00442000000000", false, true, false, false},
        {"0044020000000000", false, false, false, false},  // the prefix rule fails and is final
        {"+44200000000a", false, false, false, false},
        {"+1000000000", false, false, false, false},
        {"QQ000000A", false, false, true, false},
        {"ab123456d", false, false, true, false},
        {"QQ000000E", false, false, false, false},
        {"Q1000000A", false, false, false, false},
        {"QQ0000000A", false, false, false, false},
        {"ZZ660000000000000000", false, false, false, true},
        {"zz660000000000000000", false, false, false, true},
        {"ZZ670000000000000000", false, false, false, false},
        {"ZZ66000000000000000+", false, false, false, false},
        {"Z1660000000000000000", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(passes_luhn_check(c.candidate), c.luhn);
        EXPECT_EQ(is_uk_phone_number(c.candidate), c.phone);
        EXPECT_EQ(is_ni_number(c.candidate), c.ni);
        EXPECT_EQ(is_valid_iban(c.candidate), c.iban);
    }
}

TEST(CandidateTests, EmailShape) {
    EXPECT_TRUE(looks_like_email("a@b.c"));
    EXPECT_TRUE(looks_like_email("a@b@c.d"));
    EXPECT_FALSE(looks_like_email("a@.b"));
    EXPECT_FALSE(looks_like_email("a.b@c"));
    EXPECT_FALSE(looks_like_email("ab.c"));
}

// A plain reading of the masking rules: all words first, every group tried in
// full. The masker prunes groups that can no longer match and lexes lazily;
// both must give the same text.
std::string reference_mask(std::string_view text, bool full) {
    struct Word {
        std::size_t start, end;
    };
    std::vector<Word> words;
    const auto is_space = [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
    for (std::size_t pos = 0; pos < text.size();) {
        if (is_space(text[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_space(text[end])) ++end;
        std::size_t trimmed = end;
        while (trimmed > pos && std::string_view("!\"',.:;?").contains(text[trimmed - 1])) --trimmed;
        if (trimmed > pos) words.push_back({pos, trimmed});
        pos = end;
    }
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    std::size_t mark = 0;
    for (std::size_t i = 0; i < words.size();) {
        const std::string_view word = text.substr(words[i].start, words[i].end - words[i].start);
        if (full) {
            std::size_t a = 0, b = word.size();
            while (a < b && !alnum(word[a])) ++a;
            while (b > a && !alnum(word[b - 1])) --b;
            if (looks_like_email(word.substr(a, b - a))) {
                out += text.substr(mark, words[i].start - mark);
                out += mask_keep_last_four(word.substr(a, b - a));
                mark = words[i].end;
                ++i;
                continue;
            }
        }
        std::string candidate, best;
        std::size_t best_word = words.size();
        for (std::size_t k = i; k < words.size() && k < i + 9; ++k) {
            const std::string_view w = text.substr(words[k].start, words[k].end - words[k].start);
            bool ok = true;
            for (const char c : w) ok = ok && (alnum(c) || std::string_view("+-().").contains(c));
            if (!ok) break;
            for (const char c : w)
                if (alnum(c) || c == '+') candidate += c;
            if (passes_luhn_check(candidate) || (full && (is_uk_phone_number(candidate) || is_ni_number(candidate))) ||
                is_valid_iban(candidate)) {
                best = candidate;
                best_word = k;
            }
        }
        if (best_word == words.size()) {
            ++i;
            continue;
        }
        out += text.substr(mark, words[i].start - mark);
        out += mask_keep_last_four(best);
        mark = words[best_word].end;
        i = best_word + 1;
    }
    out += text.substr(mark);
    return out;
}

TEST(MaskValues, AgreesWithAPlainReadingOfTheRules) {
    const std::string_view pieces[] = {
        "0",    "00",   "0000", "0018", "+44", "0044", "(0)20", "-",   "+",  "QQ",  "A",      "d",
        "ZZ66", "4000", "0006", "07",   "x",   "ab",   "1",     "44",  "0,", "9.",  "a@b.cd", "(",
        "ZZ",   "66",   "AB12", "000A", "9",   "+1",   "0-0",   "(0)", "Q",  "00A", "0?",     "\t",
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            text += pieces[pick(random)];
            text += round % 3 == 0 ? "  " : " ";
        }
        SCOPED_TRACE(text);
        ASSERT_EQ(mask_sensitive_values(text), reference_mask(text, true));
        ASSERT_EQ(mask_payment_values(text), reference_mask(text, false));
    }
}

}  // namespace
}  // namespace pavix::capture
