#include "pavix/base/utf.h"

#include <gtest/gtest.h>

namespace pavix::base {
namespace {

TEST(Utf8, LossyDecodingReplacesEachMaximalBadSubpart) {
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\xFF" "b", "a\uFFFD" "b"},
        {"\xE2\x82", "\uFFFD"},            // truncated euro sign: one replacement
        {"\xE2\x82" "A", "\uFFFD" "A"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate: nothing valid to keep
        {"\xC0\xAF", "\uFFFD\uFFFD"},      // overlong slash
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF0\x9F\x98\x80", "\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(utf8_lossy(c.bytes), c.text);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
    }
}

TEST(Utf16, RoundTripsAndReplacesLoneSurrogates) {
    const std::string text = "a\u00e9\u20ac\U0001F600";
    const std::u16string wide = utf8_to_utf16(text);
    EXPECT_EQ(wide.size(), 5u);
    EXPECT_EQ(utf16_to_utf8(wide), text);
    const std::u16string lone = u"x\xD800y";
    EXPECT_FALSE(utf16_to_utf8(lone).has_value());
    EXPECT_EQ(utf16_to_utf8_lossy(lone), "x\uFFFDy");
}

TEST(Utf8, CountsAndTruncatesOnCharacterBoundaries) {
    const std::string text = "a\u00e9\U0001F600b";  // 1 + 2 + 4 + 1 bytes
    EXPECT_EQ(count_scalars(text), 4u);
    EXPECT_EQ(count_utf16_units(text), 5u);
    EXPECT_TRUE(fits_utf16_units(text, 5));
    EXPECT_FALSE(fits_utf16_units(text, 4));
    EXPECT_EQ(truncate_utf16_units(text, 3), "a\u00e9");  // the emoji needs two units
    EXPECT_EQ(truncate_utf16_units(text, 4), "a\u00e9\U0001F600");
    EXPECT_EQ(truncate_scalars(text, 3), "a\u00e9\U0001F600");
    EXPECT_EQ(floor_char_boundary(text, 2), 1u);
    EXPECT_EQ(floor_char_boundary(text, 5), 3u);
}

TEST(Cp437, DecodesEveryByte) {
    EXPECT_EQ(cp437_to_utf8("guide/a.json"), "guide/a.json");
    EXPECT_EQ(cp437_to_utf8("\x80\x81\x9e\xe1\xff"), "\u00c7\u00fc\u20a7\u00df\u00a0");
    EXPECT_EQ(cp437_to_utf8(std::string_view("\x00\x7f", 2)), std::string_view("\x00\x7f", 2));
}

}  // namespace
}  // namespace pavix::base
