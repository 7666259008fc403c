#include "pavix/json/parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parse_ok.h"

namespace pavix::json {
namespace {

using fixtures::parse_ok;

TEST(JsonParse, ReportsErrorsWithSerdeMessagesAndPositions) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{}\n\n  []", "trailing characters at line 3 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"\n\n  x", "expected value at line 3 column 3"},
        {"+1", "expected value at line 1 column 1"},
        {".5", "expected value at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({,})", "key must be a string at line 1 column 2"},
        {R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {R"("a\)", "EOF while parsing a string at line 1 column 3"},
        {R"("a\x")", "invalid escape at line 1 column 4"},
        {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
        {R"("\u12g4")", "invalid escape at line 1 column 7"},
        {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
        {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
        {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"[\"\xed\xa0\x80\"]", "invalid unicode code point at line 1 column 6"},  // encoded surrogate
        {"\"\xc3\"", "invalid unicode code point at line 1 column 3"},            // cut sequence
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.a", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1ea", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"[-1.5e400]", "number out of range at line 1 column 9"},
        {"123456789e305", "number out of range at line 1 column 13"},
        {"0.00000000001e320", "number out of range at line 1 column 17"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},  // a byte-order mark is not white space
        {"{}\f", "trailing characters at line 1 column 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const auto value = parse_json_value(c.text);
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error().to_string(), c.error);
    }
}

TEST(JsonParse, AllowsNestingOf127LevelsAndRefusesThe128th) {
    for (const char* pair : {"[]", "{}"}) {
        SCOPED_TRACE(pair);
        std::string open(127, pair[0]);
        const std::string close(127, pair[1]);
        if (pair[0] == '{') {
            // Objects nest through members: {"a":{"a":...}}
            open.clear();
            for (int i = 0; i < 127; ++i) open += i + 1 < 127 ? "{\"a\":" : "{";
        }
        EXPECT_TRUE(parse_json_value(open + close).has_value());
    }
    const std::string deep = std::string(127, '[') + "[]" + std::string(127, ']');
    const auto refused = parse_json_value(deep);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), "recursion limit exceeded at line 1 column 128");
    // The limit is on depth, not on the number of containers.
    std::string wide = "[";
    for (int i = 0; i < 1000; ++i) wide += std::string(i ? "," : "") + "[[]]";
    EXPECT_TRUE(parse_json_value(wide + "]").has_value());
}

TEST(JsonParse, KeepsNumberKindsApart) {
    struct Case {
        std::string_view text;
        NumberKind kind;
        double value;
    };
    const Case cases[] = {
        {"0", NumberKind::unsigned_integer, 0},
        {"1", NumberKind::unsigned_integer, 1},
        {"18446744073709551615", NumberKind::unsigned_integer, 18446744073709551615.0},
        {"18446744073709551616", NumberKind::floating, 18446744073709551616.0},
        {"-1", NumberKind::signed_integer, -1},
        {"-9223372036854775808", NumberKind::signed_integer, -9223372036854775808.0},
        {"-9223372036854775809", NumberKind::floating, -9223372036854775809.0},
        {"-0", NumberKind::floating, -0.0},
        {"1.0", NumberKind::floating, 1},
        {"2e3", NumberKind::floating, 2000},
        {"1E-2", NumberKind::floating, 0.01},
        {"-0.0", NumberKind::floating, -0.0},
        {"1e-400", NumberKind::floating, 0},
        {"-1e-400", NumberKind::floating, -0.0},
        {"4.9e-324", NumberKind::floating, 4.9e-324},
        {"1.7976931348623157e308", NumberKind::floating, 1.7976931348623157e308},
        {"0e999999999999", NumberKind::floating, 0},
        {"123456789012345678901234567890", NumberKind::floating, 1.2345678901234568e29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value value = parse_ok(c.text);
        ASSERT_TRUE(value.is_number());
        EXPECT_EQ(value.as_number()->kind(), c.kind);
        EXPECT_EQ(*value.as_f64(), c.value);
        EXPECT_EQ(std::signbit(*value.as_f64()), std::signbit(c.value));
    }
    EXPECT_NE(parse_ok("1"), parse_ok("1.0"));
    EXPECT_EQ(parse_ok("-9223372036854775808").as_i64(), INT64_MIN);
    EXPECT_EQ(parse_ok("18446744073709551615").as_u64(), UINT64_MAX);
    EXPECT_EQ(parse_ok("0.1").as_f64(), 0.1);  // correctly rounded
}

TEST(JsonParse, ReadsStringsAndEscapes) {
    struct Case {
        std::string_view text;
        std::string_view value;
    };
    const Case cases[] = {
        {R"("")", ""},
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0000")", std::string_view("\0", 1)},
        {R"("\u00e9\u20AC")", "\u00e9\u20ac"},
        {R"("\ud83d\ude00")", "\U0001F600"},
        {"\"\xf0\x9f\x98\x80 \xc3\xa9\"", "\U0001F600 \u00e9"},
        {"\"\x7f\"", "\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_ok(c.text).as_str(), c.value);
    }
}

TEST(JsonParse, SortsObjectMembersAndKeepsTheLastOfARepeatedKey) {
    const Value value = parse_ok(R"( {"b": 1, "a": [], "\u00e9": 0, "B": 2, "b": 3} )");
    const Object& object = *value.as_object();
    std::string keys;
    for (const Member& member : object) keys += member.key + ",";
    EXPECT_EQ(keys, "B,a,b,\u00e9,");  // byte order: upper case first, non-ASCII last
    EXPECT_EQ(value["b"], Value(3));
    EXPECT_EQ(value, parse_ok(R"({"B":2,"a":[],"b":3,"\u00e9":0})"));
}

TEST(JsonParse, StringsAndBlanksOfEveryLengthAroundTheWordsReadAtOnce) {
    // Strings are scanned and blanks skipped several bytes at a time: what
    // stops a scan (an escape, a quote, a control character, a byte that is
    // not ASCII) must count wherever it falls in such a group.
    for (std::size_t before = 0; before < 40; ++before) {
        SCOPED_TRACE(before);
        const std::string lead(before, 'a');
        EXPECT_EQ(parse_ok("\"" + lead + "\\n" + lead + "\""), Value(lead + "\n" + lead));
        EXPECT_EQ(parse_ok("\"" + lead + "\xc3\xa9\"" + std::string(before, ' ')), Value(lead + "\u00e9"));
        EXPECT_EQ(parse_ok(std::string(before, ' ') + "[" + std::string(before, '\n') + "1]"), Value(Array{1}));
        const auto control = parse_json_value("\"" + lead + "\x1f\"");
        ASSERT_FALSE(control);
        EXPECT_EQ(control.error().column, before + 2);
        const auto invalid = parse_json_value("\"" + lead + "\xff" + lead + "\"");
        ASSERT_FALSE(invalid);
        EXPECT_EQ(invalid.error().message, "invalid unicode code point");
        const auto cut = parse_json_value("\"" + lead);
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().message, "EOF while parsing a string");
    }
}

TEST(JsonParse, LargeObjectsKeepTheLastOfRepeatedKeysInKeyOrder) {
    // Beyond a few dozen members the order comes from a merge sort.
    std::string text = "{";
    Object expected;
    for (int i = 99; i >= 0; --i) {
        const std::string key = "k" + std::to_string(i % 60);
        text += "\"" + key + "\":" + std::to_string(i) + ",";
        expected.insert_or_assign(key, i);
    }
    text.back() = '}';
    const Value value = parse_ok(text);
    EXPECT_EQ(value, Value(expected));
    ASSERT_EQ(value.as_object()->size(), 60u);
    EXPECT_EQ(value["k0"], Value(0));
    EXPECT_EQ(value["k59"], Value(59));
    const auto refused = parse_json_value_unique_keys(text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "duplicate field `k0`");
}

TEST(JsonParse, AcceptsSurroundingWhiteSpace) {
    EXPECT_EQ(parse_ok(" \t\r\n[ 1 , { \"a\" : null } ]\n\n"), Value(Array{1, Object{{"a", nullptr}}}));
    EXPECT_EQ(parse_ok("true"), Value(true));
    EXPECT_EQ(parse_ok("false"), Value(false));
    EXPECT_EQ(parse_ok("null"), Value());
}

}  // namespace
}  // namespace pavix::json

namespace pavix::json {
namespace {

TEST(JsonParseUniqueKeys, RefusesAKeyGivenTwiceAtAnyDepth) {
    const std::pair<std::string_view, std::string_view> refused[] = {
        {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 13"},
        {R"([{"x":1},{"y":1,"z":2,"y":3}])", "duplicate field `y` at line 1 column 28"},
        {R"({"o":{"k":[],"k":null}})", "duplicate field `k` at line 1 column 22"},
    };
    for (const auto& [text, error] : refused) {
        SCOPED_TRACE(text);
        auto value = parse_json_value_unique_keys(text);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().to_string(), error);
        EXPECT_TRUE(parse_json_value(text)) << "the plain parser keeps the last value";
    }
    for (std::string_view text : {R"({"a":1,"b":{"a":2}})", R"([{"a":1},{"a":2}])", "{}", R"({"A":1,"a":2})"}) {
        SCOPED_TRACE(text);
        auto value = parse_json_value_unique_keys(text);
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, *parse_json_value(text));
    }
    EXPECT_FALSE(parse_json_value_unique_keys(R"({"a":1} x)"));
}

}  // namespace
}  // namespace pavix::json
