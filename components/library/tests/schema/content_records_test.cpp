#include "pavix/library/schema/content_records.h"

#include <gtest/gtest.h>

#include "support/schema_fixtures.h"

namespace pavix::library {
namespace {

using testing::compact;
using testing::error_of;
using testing::kAstral;
using testing::parse;
using testing::repeat;

TEST(ContentRecords, ReadsAndWritesEachRecordInKeyOrder) {
    struct Case {
        std::string_view name;
        std::string written;  // "(no error)" style message when reading failed
        std::string_view expected;
    };
    const auto write = [](const auto& read) { return read ? compact(*read) : read.error().message; };
    const Case cases[] = {
        {"context with only a window title", write(read_step_context(parse(R"({"windowTitle":"Settings"})"))),
         R"({"app":null,"windowTitle":"Settings"})"},
        {"context as an array", write(read_step_context(parse(R"(["Excel","Book1"])"))),
         R"({"app":"Excel","windowTitle":"Book1"})"},
        {"context with an extra member, app repeated",
         write(read_step_context(parse(R"({"app":"A","windowTitle":"T","pid":4,"app":"B"})"))),
         R"({"app":"B","windowTitle":"T"})"},
        {"text parts without value", write(read_text_parts(parse(R"({"verb":"Click","target":"OK","kind":"button"})"))),
         R"({"verb":"Click","target":"OK","kind":"button"})"},
        {"text parts with value null",
         write(read_text_parts(parse(R"({"verb":"Type","target":"Name","kind":"field","value":null})"))),
         R"({"verb":"Type","target":"Name","kind":"field"})"},
        {"text parts with value", write(read_text_parts(parse(R"(["Type","Name","field","Ada"])"))),
         R"({"verb":"Type","target":"Name","kind":"field","value":"Ada"})"},
        {"tip block without body", write(read_block(parse(R"({"type":"tip","heading":"Note"})"))),
         R"({"type":"tip","heading":"Note","body":null})"},
        {"block type as a map",
         write(read_block(parse(R"({"type":{"tip":null},"heading":"H","body":{"type":"doc"}})"))),
         R"({"type":"tip","heading":"H","body":{"type":"doc"}})"},
        {"code language in capitals", write(read_code(parse(R"({"text":"dir","language":"PowerShell",
         "outputShortened":false})"))),
         R"({"text":"dir","language":"plain","output":null,"outputShortened":false})"},
        {"code language sql", write(read_code(parse(R"(["SELECT 1","sql","1",true])"))),
         R"({"text":"SELECT 1","language":"sql","output":"1","outputShortened":true})"},
        {"empty code language", write(read_code(parse(R"(["x","",null,false])"))),
         R"({"text":"x","language":"plain","output":null,"outputShortened":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, c.expected);
    }
    const auto none = read_block(json::Value());
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST(ContentRecords, RefusesWithTheReadersMessage) {
    struct Case {
        std::string_view name;
        std::string message;
        std::string_view expected;
    };
    const Case cases[] = {
        {"context without window title", error_of(read_step_context(parse(R"({"app":"A"})"))),
         "missing field `windowTitle`"},
        {"window title null", error_of(read_step_context(parse(R"({"windowTitle":null})"))),
         "invalid type: null, expected a string"},
        {"context of one null", error_of(read_step_context(parse("[null]"))),
         "invalid length 1, expected struct StepContext with 2 elements"},
        {"context of three", error_of(read_step_context(parse(R"([null,"T","x"])"))),
         "invalid length 3, expected fewer elements in array"},
        {"context null", error_of(read_step_context(json::Value())), "invalid type: null, expected struct StepContext"},
        {"text parts of three", error_of(read_text_parts(parse(R"(["a","b","c"])"))),
         "invalid length 3, expected struct TextParts with 4 elements"},
        {"block type in capitals", error_of(read_block(parse(R"({"type":"Tip","heading":"H"})"))),
         "unknown variant `Tip`, expected one of `header`, `text`, `tip`, `callout`, `warning`, `alert`"},
        {"block type as empty map", error_of(read_block(parse(R"({"type":{},"heading":"H"})"))),
         "invalid value: map, expected map with a single key"},
        {"block type as number", error_of(read_block(parse(R"({"type":1,"heading":"H"})"))),
         "invalid type: integer `1`, expected string or map"},
        {"block body of a bad node", error_of(read_block(parse(R"({"type":"tip","heading":"H","body":{}})"))),
         "missing field `type`"},
        {"block as text", error_of(read_block(parse(R"("tip")"))),
         R"(invalid type: string "tip", expected struct Block)"},
        {"code language 5", error_of(read_code(parse(R"({"text":"x","language":5,"outputShortened":true})"))),
         "invalid type: integer `5`, expected a string"},
        {"code language null", error_of(read_code(parse(R"({"text":"x","language":null,"outputShortened":true})"))),
         "invalid type: null, expected a string"},
        {"code without outputShortened", error_of(read_code(parse(R"({"text":"x","language":"sql"})"))),
         "missing field `outputShortened`"},
        {"outputShortened as text",
         error_of(read_code(parse(R"({"text":"x","language":"sql","outputShortened":"yes"})"))),
         R"(invalid type: string "yes", expected a boolean)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, c.expected);
    }
}

TEST(ContentRecords, DropsANamingThatBreaksItsRules) {
    const auto naming = [](std::string name, std::string_view kind, std::string_view source) {
        return R"({"name":")" + name + R"(","kind":")" + std::string(kind) + R"(","source":")" + std::string(source) +
               R"(","needsReview":false})";
    };
    struct Case {
        std::string_view name;
        std::string json;
        bool kept;
    };
    const Case cases[] = {
        {"good naming", naming("OK", "button", "element"), true},
        {"every kind and source", naming("x", "inputPanel", "titleBar"), true},
        {"kind in capitals", naming("OK", "Button", "element"), false},
        {"unknown source", naming("OK", "button", "guess"), false},
        {"name of 2000 units", naming(repeat("a", 2000), "link", "page"), true},
        {"name of 2001 units", naming(repeat("a", 2001), "link", "page"), false},
        {"1000 astral characters", naming(repeat(kAstral, 1000), "link", "page"), true},
        {"1001 astral characters", naming(repeat(kAstral, 1001), "link", "page"), false},
        {"no needsReview", R"({"name":"OK","kind":"button","source":"element"})", false},
        {"needsReview as text", R"({"name":"OK","kind":"button","source":"element","needsReview":"no"})", false},
        {"array form", R"(["OK","tab","menu",true])", true},
        {"array too long", R"(["OK","tab","menu",true,1])", false},
        {"a text", R"("OK")", false},
        {"a number", "5", false},
        {"null", "null", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_naming(parse(c.json));
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(read->has_value(), c.kept);
    }
}

}  // namespace
}  // namespace pavix::library
