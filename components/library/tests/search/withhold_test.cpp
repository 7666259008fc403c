#include "pavix/library/search/withhold.h"

#include <gtest/gtest.h>

#include <string>

namespace pavix::library {
namespace {

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(WithholdTypedValue, ReplacesWholeWordsAndShortenedForms) {
    const std::string hundred = repeat('a', 79) + " " + repeat('b', 20);  // the first 80 end in a blank
    const std::string thirty = "abcdefghij klmnopqrst uvwxyz12";
    const std::string twenty_three = "abcdefghij klmnopqrst12";
    struct Case {
        std::string text;
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"xabc abc abcx ABC", "abc", "xabc … abcx …"},
        {"Typed abc", "   \t ", "Typed abc"},
        {"Moved to new york today", "New  York", "Moved to … today"},
        {"Moved to New\r\nYork today", " New  York ", "Moved to … today"},
        {"Moved to NewYork today", "New York", "Moved to NewYork today"},
        {"Typed " + repeat('a', 79) + "... into Name", hundred, "Typed … into Name"},
        {"Typed " + hundred + " into Name", hundred, "Typed … into Name"},
        {"Type \"abcdefghij klmnopqrst and more\" now", thirty, "Type \"…\" now"},
        {"Type abcdefghij klmnopqrst and more\nnext line", thirty, "Type …\nnext line"},
        {"Type abcdefghij klmnopqrst and more", thirty, "Type …"},
        {"Type \u2018abcdefghij klmnopqrst and more\u2019 now", thirty, "Type \u2018…"},
        {"Type abcdefghij klmnopqrst now", twenty_three, "Type abcdefghij klmnopqrst now"},
        {"abc1 abc, (abc).", "abc", "abc1 …, (…)."},
        {"\u00c9T\u00c9 \u00e9t\u00e9x \u00e9t\u00e9", "\u00e9t\u00e9", "… \u00e9t\u00e9x …"},
        {"Stra\u00dfe", "STRASSE", "Stra\u00dfe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withhold_typed_value(c.text, c.value), c.expected);
    }
}

TEST(WithholdTypedValue, CopiesUnreplacedBytesUnchanged) {
    const std::string damaged = "x\xff abc \xc3";
    EXPECT_EQ(withhold_typed_value(damaged, "abc"), "x\xff … \xc3");
}

TEST(MatchTypedValueAt, BlankRunsMatchAnyBlankRun) {
    EXPECT_EQ(match_typed_value_at(U"a \n\t b!", 0, U"A  B"), 6u);
    EXPECT_EQ(match_typed_value_at(U"xab", 1, U"AB"), 3u);
    EXPECT_EQ(match_typed_value_at(U"ab", 0, U"a b"), std::nullopt);
    EXPECT_EQ(match_typed_value_at(U"a", 0, U"ab"), std::nullopt);
    EXPECT_EQ(match_typed_value_at(U"a  ", 0, U"a "), 3u);  // the pattern ends inside the blank run
}

}  // namespace
}  // namespace pavix::library
