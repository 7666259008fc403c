#include "pavix/text/unicode.h"

#include <gtest/gtest.h>

namespace pavix::text {
namespace {

TEST(WhiteSpace, TrimsTheUnicodeSetOnly) {
    EXPECT_EQ(trim_white_space("\u3000\t a b \u00a0\u2029"), "a b");
    EXPECT_EQ(trim_white_space("\u200b x"), "\u200b x");  // zero-width space is not White_Space
    EXPECT_EQ(trim_white_space_start("  x  "), "x  ");
    EXPECT_EQ(trim_white_space_end("  x\u0085"), "  x");
    EXPECT_TRUE(is_blank(" \u2003\n"));
    EXPECT_FALSE(is_blank(" . "));
}

TEST(WhiteSpace, CollapsesRunsToOneSpace) {
    EXPECT_EQ(collapse_white_space("\u3000 Inbox\t\t(3)\u00a0\n- Mail  "), "Inbox (3) - Mail");
    EXPECT_EQ(collapse_white_space(" \u2003\n"), "");
    EXPECT_EQ(collapse_white_space("a\u200bb"), "a\u200bb");  // zero-width space is not White_Space
}

TEST(WhiteSpace, MeasuresTheCharacterAtAPosition) {
    const std::string_view text = "a\u3000\u00a0 \xe2\x80 \u200b";
    const std::size_t lengths[] = {0, 3, 0, 0, 2, 0, 1, 0, 0, 1, 0, 0, 0};  // by byte offset
    ASSERT_EQ(std::size(lengths), text.size());
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(white_space_length_at(text, pos), lengths[pos]);
    }
}

TEST(LowerCase, UsesTheFullContextFreeMapping) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"STRASSE", "strasse"},
        {"Caf\u00c9", "caf\u00e9"},
        {"\u0130", "i\u0307"},                         // dotted capital I maps to two characters
        {"\u03a3", "\u03c3"},                          // sigma without context
        {"\u1E9E", "\u00df"},                          // capital sharp s
        {"\u00c9\u01c8\u00c9", "\u00e9\u01c9\u00e9"},  // 256 code points apart, mapped apart
        {"\xFF"
         "A",
         "\xFF"
         "a"},  // malformed bytes are kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(to_lower(c.in), c.out);
    }
    EXPECT_EQ(to_ascii_lower("\u00c9A"), "\u00c9a");
}

TEST(LowerCase, InContextASigmaThatEndsAWordTakesTheFinalForm) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // ΟΔΟΣ: final
        {"\u039f\u03a3 \u0391", "\u03bf\u03c2 \u03b1"},            // before a blank: final
        {"\u039f\u03a3.", "\u03bf\u03c2."},                        // "." is case-ignorable
        {"\u039f\u03a3\u0391", "\u03bf\u03c3\u03b1"},              // inside a word
        {"\u03a3", "\u03c3"},                                      // nothing cased before it
        {"1\u03a3", "1\u03c3"},                                    // a digit is not cased
        {"\u039f'\u03a3", "\u03bf'\u03c2"},                        // the apostrophe is passed over
        {"\u039f\u03a3'\u0391", "\u03bf\u03c3'\u03b1"},
        {"\u0130\u03a3", "i\u0307\u03c2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(to_lower_in_context(c.in), c.out);
    }
}

TEST(CharacterClasses, FollowTheCharacterData) {
    EXPECT_TRUE(is_alphabetic(U'\u00e9'));
    EXPECT_TRUE(is_numeric(U'\u0663'));  // Arabic-Indic three, Nd
    EXPECT_TRUE(is_numeric(U'\u2167'));  // Roman numeral eight, Nl
    EXPECT_TRUE(is_numeric(U'\u00bd'));  // one half, No
    EXPECT_FALSE(is_alphanumeric(U'-'));
}

TEST(CharacterClasses, CaseFollowsTheProperties) {
    struct Case {
        char32_t c;
        bool upper, lower;
    };
    const Case cases[] = {
        {U'A', true, false},       {U'z', false, true},       {U'5', false, false},
        {U'\u00d1', true, false},  {U'\u03c3', false, true},  {U'\u24b6', true, false},  // circled A: So, yet Uppercase
        {U'\u02b0', false, true},  {U'\u01c5', false, false},  // modifier letter h; title-case Dž is neither
        {U'\u4e2d', false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(is_uppercase(c.c), c.upper);
        EXPECT_EQ(is_lowercase(c.c), c.lower);
    }
}

TEST(CharacterClasses, PrintableLeavesOutInvisibleCharacters) {
    for (const char32_t c : {U' ', U'a', U'\u00e9', U'\u4e2d', U'\U0001F600', U'\uFFFD'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_TRUE(is_printable(c));
    }
    // Control, format (zero-width space, BOM), no-break space, line separator,
    // private use, unassigned.
    for (const char32_t c : {U'\x01', U'\x7f', U'\u200b', U'\ufeff', U'\u00a0', U'\u2028', U'\ue000', U'\U000E0080'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_FALSE(is_printable(c));
    }
}

TEST(Normalisation, DecomposesAndComposes) {
    EXPECT_EQ(to_nfd("\u00e9"), "e\u0301");
    EXPECT_EQ(to_nfc("e\u0301"), "\u00e9");
}

TEST(Normalisation, DecomposesOneCharacterAtATime) {
    struct Case {
        char32_t c;
        std::string_view nfd;
    };
    const Case cases[] = {
        {U'a', "a"},
        {U'\u00e9', "e\u0301"},
        {U'\u1e69', "s\u0323\u0307"},       // s with dot below and dot above: below (220) before above (230)
        {U'\u01d5', "U\u0308\u0304"},       // recursive: U-umlaut-macron
        {U'\uac01', "\u1100\u1161\u11a8"},  // Hangul syllable with a trailing consonant
        {U'\u00df', "\u00df"},
        {U'\u2126', "\u03a9"},  // ohm sign: a singleton decomposition
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        std::string out = "x";
        append_nfd(out, c.c);
        EXPECT_EQ(out, "x" + std::string(c.nfd));
    }
}

}  // namespace
}  // namespace pavix::text
