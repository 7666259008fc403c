#include "pavix/json/value.h"

#include <gtest/gtest.h>

#include "pavix/json/parse.h"

namespace pavix::json {
namespace {

TEST(JsonValue, ConstructionNormalisesNumbersLikeTheParser) {
    EXPECT_EQ(Value(5), *parse_json_value("5"));
    EXPECT_EQ(Value(-5), *parse_json_value("-5"));
    EXPECT_EQ(Value(5.0), *parse_json_value("5.0"));
    EXPECT_NE(Value(5), Value(5.0));
    EXPECT_EQ(Value(std::int64_t{7}).as_number()->kind(), NumberKind::unsigned_integer);
    EXPECT_EQ(Value(0.0), Value(-0.0));
    EXPECT_TRUE(Value(std::numeric_limits<double>::infinity()).is_null());
}

TEST(JsonValue, AccessorsAnswerNothingForOtherKinds) {
    const Value v = *parse_json_value(R"({"s": "x", "n": -3, "u": 3, "f": 1.5, "b": true, "a": [1, 2]})");
    EXPECT_EQ(v["s"].as_str(), "x");
    EXPECT_EQ(v["n"].as_i64(), -3);
    EXPECT_EQ(v["n"].as_u64(), std::nullopt);
    EXPECT_EQ(v["u"].as_i64(), 3);
    EXPECT_EQ(v["f"].as_u64(), std::nullopt);
    EXPECT_EQ(v["f"].as_f64(), 1.5);
    EXPECT_EQ(v["b"].as_bool(), true);
    EXPECT_EQ(v["s"].as_bool(), std::nullopt);
    EXPECT_EQ(v["a"][1], Value(2));
    EXPECT_TRUE(v["a"][2].is_null());
    EXPECT_TRUE(v["missing"]["deeper"].is_null());
    EXPECT_EQ(v.find("missing"), nullptr);
    EXPECT_EQ(v["s"].find("x"), nullptr);
    EXPECT_EQ(v.at(0), nullptr);
}

TEST(JsonValue, ObjectsStaySortedWhenEdited) {
    Object object{{"b", 1}, {"a", 2}, {"b", 3}};
    ASSERT_EQ(object.size(), 2u);
    EXPECT_EQ(object.begin()->key, "a");
    EXPECT_EQ(*object.find("b"), Value(3));
    object["c"] = "new";
    EXPECT_TRUE(object.insert_or_assign("A", nullptr));
    EXPECT_FALSE(object.insert_or_assign("a", false));
    EXPECT_TRUE(object.erase("b"));
    EXPECT_FALSE(object.erase("b"));
    std::string keys;
    for (const auto& [key, value] : object) keys += key;
    EXPECT_EQ(keys, "Aac");
    EXPECT_EQ(Value(object), *parse_json_value(R"({"c": "new", "a": false, "A": null})"));
}

TEST(JsonValue, APartTakesThePlaceOfTheWhole) {
    Value value = *parse_json_value(R"({"a": [{"b": "a text longer than sixteen bytes"}, 2]})");
    value = std::move(*value.find("a"));
    EXPECT_EQ(value, *parse_json_value(R"([{"b": "a text longer than sixteen bytes"}, 2])"));
    value = std::move((*value.as_array())[0]);
    EXPECT_EQ(value, *parse_json_value(R"({"b": "a text longer than sixteen bytes"})"));
    value = *value.find("b");
    EXPECT_EQ(value, Value("a text longer than sixteen bytes"));
    const Value copy = value;
    const Value& same = value;
    value = same;
    EXPECT_EQ(value, copy);
}

TEST(JsonValue, PointerFollowsRfc6901) {
    const Value doc =
        *parse_json_value(R"({"foo": ["bar", "baz"], "": 0, "a/b": 1, "m~n": 8, " ": 7, "x": {"01": 2}})");
    struct Case {
        std::string_view pointer;
        const Value* expected;
    };
    const Case cases[] = {
        {"", &doc},
        {"/foo", doc.find("foo")},
        {"/foo/0", &doc["foo"][0]},
        {"/foo/1", &doc["foo"][1]},
        {"/", doc.find("")},
        {"/a~1b", doc.find("a/b")},
        {"/m~0n", doc.find("m~n")},
        {"/ ", doc.find(" ")},
        {"/x/01", doc["x"].find("01")},
        {"/foo/2", nullptr},
        {"/foo/01", nullptr},
        {"/foo/-", nullptr},
        {"/foo/+1", nullptr},
        {"/foo/0/x", nullptr},
        {"foo", nullptr},
        {"/m~2n", nullptr},
        {"/missing", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        EXPECT_EQ(doc.pointer(c.pointer), c.expected);
    }
    Value edited = doc;
    *edited.pointer("/foo/0") = 5;
    EXPECT_EQ(edited["foo"][0], Value(5));
}

}  // namespace
}  // namespace pavix::json
