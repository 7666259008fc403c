#include "pavix/json/write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "parse_ok.h"
#include "pavix/json/parse.h"
#include "pavix/json/writer.h"

namespace pavix::json {
namespace {

using fixtures::parse_ok;

TEST(JsonWrite, PrettyFormSortsMembersAndWritesEmptyContainersInline) {
    // Read as b, a, c; written back sorted, in five lines, without a final line break.
    EXPECT_EQ(to_json_pretty(parse_ok(R"({"b": 1, "a": [], "c": {}})")),
              "{\n"
              "  \"a\": [],\n"
              "  \"b\": 1,\n"
              "  \"c\": {}\n"
              "}");
    EXPECT_EQ(to_json_pretty(parse_ok(R"({"x": [[], {}, [{}], {"y": [50, 50.0]}], "z": "\u001f"})")),
              "{\n"
              "  \"x\": [\n"
              "    [],\n"
              "    {},\n"
              "    [\n"
              "      {}\n"
              "    ],\n"
              "    {\n"
              "      \"y\": [\n"
              "        50,\n"
              "        50.0\n"
              "      ]\n"
              "    }\n"
              "  ],\n"
              "  \"z\": \"\\u001f\"\n"
              "}");
    EXPECT_EQ(to_json_pretty(Value()), "null");
    EXPECT_EQ(to_json_pretty(Object{}), "{}");
    EXPECT_EQ(to_json_compact(parse_ok(R"({ "b": [1, 2.5, {"c": null}], "a": true })")),
              R"({"a":true,"b":[1,2.5,{"c":null}]})");
}

TEST(JsonWrite, PrettyFormCanStartNested) {
    std::string out;
    write_json_value_pretty(parse_ok(R"({"a": [1]})"), out, 1);
    EXPECT_EQ(out, "{\n    \"a\": [\n      1\n    ]\n  }");
}

TEST(JsonWrite, EscapesOnlyQuotesBackslashesAndControls) {
    struct Case {
        std::string_view text;
        std::string_view written;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},           {"\"\\", R"("\"\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"}, {std::string_view("\0\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
        {"a/b\x7f", "\"a/b\x7f\""},        {"\u00e9\u2028\U0001F600", "\"\u00e9\u2028\U0001F600\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        std::string out;
        write_json_string(c.text, out);
        EXPECT_EQ(out, c.written);
        EXPECT_EQ(parse_ok(out).as_str(), c.text);
    }
}

TEST(JsonWrite, EscapesWhereverTheyFallAndLargeValuesAppendWhole) {
    // Strings are scanned several bytes at a time for what needs an escape.
    for (std::size_t before = 0; before < 40; ++before) {
        SCOPED_TRACE(before);
        const std::string lead(before, 'a');
        std::string out = "x";
        write_json_value_compact(Value(lead + "\x01\"" + lead), out);
        EXPECT_EQ(out, "x\"" + lead + "\\u0001\\\"" + lead + "\"");
        out.clear();
        write_json_string(lead + "\t", out);
        EXPECT_EQ(out, "\"" + lead + "\\t\"");
    }
    // A value far larger than the writers' first buffer, after text already there.
    Array rows;
    for (int i = 0; i < 2000; ++i) rows.push_back(Object{{"row", i}, {"text", std::string(i % 50, 'z')}});
    const Value large(std::move(rows));
    std::string pretty = "before ";
    write_json_value_pretty(large, pretty);
    ASSERT_TRUE(pretty.starts_with("before [\n  {\n    \"row\": 0,"));
    EXPECT_EQ(parse_ok(std::string_view(pretty).substr(7)), large);
    std::string compact = "before ";
    write_json_value_compact(large, compact);
    EXPECT_EQ(parse_ok(std::string_view(compact).substr(7)), large);
    EXPECT_EQ(compact.find_first_of(" \n", 7), std::string::npos);
}

TEST(JsonWrite, NumbersUseOneShortestLayout) {
    struct Case {
        Number number;
        std::string_view written;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {12.0, "12.0"},
        {0.5, "0.5"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1.2e16, "1.2e+16"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456.789, "123456.789"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e300, "1e+300"},
        {-2.5e-300, "-2.5e-300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {50, "50"},
        {-5, "-5"},
        {UINT64_MAX, "18446744073709551615"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        std::string out;
        write_json_number(c.number, out);
        EXPECT_EQ(out, c.written);
        EXPECT_EQ(*parse_ok(out).as_number(), c.number);
    }
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        std::string out;
        write_json_f64(bad, out);
        EXPECT_EQ(out, "null");
    }
    EXPECT_EQ(to_json_compact(Value(std::nan(""))), "null");
}

TEST(JsonWrite, SinglePrecisionUsesItsOwnShortestDigits) {
    const std::pair<float, std::string_view> cases[] = {
        {1.1f, "1.1"}, {2.0f, "2.0"}, {1.5f, "1.5"}, {0.1f, "0.1"}, {3.4028235e38f, "3.4028235e+38"},
    };
    for (const auto& [value, written] : cases) {
        std::string out;
        write_json_f32(value, out);
        EXPECT_EQ(out, written);
    }
    std::string out;
    write_json_f32(std::numeric_limits<float>::infinity(), out);
    EXPECT_EQ(out, "null");
}

TEST(JsonWriter, StreamsRecordsInFieldOrderInBothLayouts) {
    const auto write = [](Writer& w) {
        w.begin_object().key("name").string("A").key("pc").string("B").key("counter").integer(0);
        w.key("empty").begin_array().end_array();
        w.key("scale").f32(1.1f).key("ms").f64(0.0).key("gone").f64(std::nan(""));
        w.key("list").begin_array().integer(-1).boolean(true).null().begin_object().end_object().end_array();
        w.key("free").value(parse_ok(R"({"z": 1, "a": [2]})"));
        serialize_format_version_member(w, 1);
        w.end_object();
        EXPECT_TRUE(w.complete());
    };
    std::string pretty, compact;
    Writer p(pretty);
    write(p);
    Writer c(compact, Layout::compact);
    write(c);
    EXPECT_EQ(pretty,
              "{\n"
              "  \"name\": \"A\",\n"
              "  \"pc\": \"B\",\n"
              "  \"counter\": 0,\n"
              "  \"empty\": [],\n"
              "  \"scale\": 1.1,\n"
              "  \"ms\": 0.0,\n"
              "  \"gone\": null,\n"
              "  \"list\": [\n"
              "    -1,\n"
              "    true,\n"
              "    null,\n"
              "    {}\n"
              "  ],\n"
              "  \"free\": {\n"
              "    \"a\": [\n"
              "      2\n"
              "    ],\n"
              "    \"z\": 1\n"
              "  },\n"
              "  \"formatVersion\": 1\n"
              "}");
    EXPECT_EQ(compact, R"({"name":"A","pc":"B","counter":0,"empty":[],"scale":1.1,"ms":0.0,"gone":null,)"
                       R"("list":[-1,true,null,{}],"free":{"a":[2],"z":1},"formatVersion":1})");
}

TEST(JsonWriter, WritesAValueNestedInALargerDocument) {
    // The journal writes the envelope itself and hands the writer over at the
    // value of "record", one level deep.
    std::string out = "{\n  \"sequence\": 1,\n  \"record\": ";
    Writer w(out, Layout::pretty, 1);
    w.begin_object().key("kind").string("double").key("of").integer(7).end_object();
    out += "\n}";
    EXPECT_EQ(out,
              "{\n"
              "  \"sequence\": 1,\n"
              "  \"record\": {\n"
              "    \"kind\": \"double\",\n"
              "    \"of\": 7\n"
              "  }\n"
              "}");
    EXPECT_TRUE(parse_json_value(out).has_value());
}

}  // namespace
}  // namespace pavix::json
