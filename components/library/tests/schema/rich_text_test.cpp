#include "pavix/library/schema/rich_text.h"

#include <gtest/gtest.h>

#include "pavix/json/write.h"
#include "support/schema_fixtures.h"

namespace pavix::library {
namespace {

using testing::kAstral;
using testing::kTwoByte;
using testing::list_of;
using testing::parse;
using testing::repeat;

std::string doc(std::string_view content) { return R"({"type":"doc","content":[)" + std::string(content) + "]}"; }
std::string paragraph(std::string_view content) {
    return R"({"type":"paragraph","content":[)" + std::string(content) + "]}";
}
std::string text_run(std::string_view text, std::string_view marks = {}) {
    std::string out = R"({"type":"text","text":")" + std::string(text) + "\"";
    if (!marks.empty()) out += R"(,"marks":[)" + std::string(marks) + "]";
    return out + "}";
}
std::string link(std::string_view href) { return R"({"type":"link","attrs":{"href":")" + std::string(href) + R"("}})"; }
constexpr std::string_view kBold = R"({"type":"bold"})";
constexpr std::string_view kHello = R"({"type":"text","text":"hello"})";

RichNode read_node(std::string_view text) {
    auto node = read_rich_node(parse(text));
    if (!node) ADD_FAILURE() << node.error().message;
    return node.value_or(RichNode{});
}

TEST(RichTextValidation, AnswersTheFirstFaultInTestOrder) {
    struct Case {
        std::string name;
        std::string json;
        std::optional<std::string_view> fault;
    };
    const std::string heading3 = R"({"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"h"}]})";
    const Case cases[] = {
        {"plain document", doc(paragraph(kHello)), std::nullopt},
        {"root paragraph", paragraph(kHello), kNotADocument},
        {"root doc with text", R"({"type":"doc","text":""})", kTextOnNonTextNode},
        {"doc in a list item",
         doc(R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"doc","text":"x"}]}]})"),
         kNestedDocument},
        {"text node with empty content", doc(paragraph(R"({"type":"text","text":"a","content":[]})")),
         kTextNodeWithoutText},
        {"text node without text", doc(paragraph(R"({"type":"text"})")), kTextNodeWithoutText},
        {"text node with empty text", doc(paragraph(text_run(""))), std::nullopt},
        {"text of 20000 units", doc(paragraph(text_run(repeat("a", 20000)))), std::nullopt},
        {"text of 20001 units", doc(paragraph(text_run(repeat("a", 20001)))), kTextRunTooLong},
        {"10000 astral characters", doc(paragraph(text_run(repeat(kAstral, 10000)))), std::nullopt},
        {"10001 astral characters", doc(paragraph(text_run(repeat(kAstral, 10001)))), kTextRunTooLong},
        {"15000 two-byte characters", doc(paragraph(text_run(repeat(kTwoByte, 15000)))), std::nullopt},
        {"paragraph with empty marks", doc(R"({"type":"paragraph","marks":[]})"), kTextOnNonTextNode},
        {"paragraph with empty text", doc(R"({"type":"paragraph","text":""})"), kTextOnNonTextNode},
        {"heading level 3", doc(heading3), std::nullopt},
        {"heading level 0", doc(R"({"type":"heading","attrs":{"level":0}})"), kHeadingWithoutLevel},
        {"heading level 4", doc(R"({"type":"heading","attrs":{"level":4}})"), kHeadingWithoutLevel},
        {"heading without level", doc(R"({"type":"heading","attrs":{"start":1}})"), kHeadingWithoutLevel},
        {"heading without attrs", doc(R"({"type":"heading"})"), kHeadingWithoutLevel},
        {"paragraph with level 7", doc(R"({"type":"paragraph","attrs":{"level":7}})"), std::nullopt},
        {"10 marks", doc(paragraph(text_run("a", list_of(kBold, 10)))), std::nullopt},
        {"11 bold marks", doc(paragraph(text_run("a", list_of(kBold, 11)))), kTooManyMarks},
        {"25000 characters and 11 marks", doc(paragraph(text_run(repeat("a", 25000), list_of(kBold, 11)))),
         kTextRunTooLong},
        {"11 marks and a bad link", doc(paragraph(text_run("a", list_of(kBold, 10) + "," + link("ftp://x")))),
         kTooManyMarks},
        {"2000 children", doc(list_of(R"({"type":"hardBreak"})", 2000)), std::nullopt},
        {"2001 children", doc(list_of(R"({"type":"hardBreak"})", 2001)), kTooManyChildren},
        {"link in capitals", doc(paragraph(text_run("a", link("HTTPS://EXAMPLE.COM")))), std::nullopt},
        {"mail link in mixed case", doc(paragraph(text_run("a", link("MaiLTo:someone@example.com")))), std::nullopt},
        {"bare mailto", doc(paragraph(text_run("a", link("mailto:")))), std::nullopt},
        {"web link without slashes", doc(paragraph(text_run("a", link("https:example.com")))), kLinkNotAWebAddress},
        {"web link with one slash", doc(paragraph(text_run("a", link("HTTP:/example.com")))), kLinkNotAWebAddress},
        {"no scheme", doc(paragraph(text_run("a", link("www.example.com")))), kBadLink},
        {"empty link", doc(paragraph(text_run("a", link("")))), kBadLink},
        {"script link", doc(paragraph(text_run("a", link("javascript:alert(1)")))), kBadLink},
        {"link with a tab", doc(paragraph(text_run("a", link("https://a\\tb")))), kLinkNotAWebAddress},
        {"link with a line feed", doc(paragraph(text_run("a", link("https://a\\nb")))), kLinkNotAWebAddress},
        {"mail link with a line feed", doc(paragraph(text_run("a", link("mailto:a\\nb")))), kLinkNotAnEmailAddress},
        {"link with a C1 control",
         doc(paragraph(text_run("a", link("https://a\xc2\x85"
                                          "b")))),
         kLinkNotAWebAddress},
        {"link of 2048 units", doc(paragraph(text_run("a", link("https://" + repeat("a", 2040))))), std::nullopt},
        {"link of 2049 units", doc(paragraph(text_run("a", link("https://" + repeat("a", 2041))))), kLinkTooLong},
        {"mail link of 2049 units", doc(paragraph(text_run("a", link("mailto:" + repeat("a", 2042))))), kLinkTooLong},
        {"long link of another scheme", doc(paragraph(text_run("a", link("ftp://" + repeat("a", 2043))))), kBadLink},
        {"long web link without slashes", doc(paragraph(text_run("a", link("https:" + repeat("a", 2043))))),
         kLinkNotAWebAddress},
        {"heading deep inside a box",
         doc(R"({"type":"callout","content":[{"type":"bulletList","content":[{"type":"listItem","content":[)" +
             heading3 + "]}]}]}"),
         std::nullopt},
        {"box in a box", doc(R"({"type":"callout","content":[{"type":"callout"}]})"), kBoxInsideBox},
        {"heading in a box", doc(R"({"type":"callout","content":[)" + heading3 + "]}"), kBoxInsideBox},
        {"first faulty child wins", doc(paragraph(text_run("a", link("x"))) + "," + R"({"type":"doc"})"), kBadLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_rich_doc(read_node(c.json)), c.fault);
    }
}

TEST(RichTextReading, ReadsUnknownCalloutKindsAsNote) {
    struct Case {
        std::string_view kind_json;
        std::optional<CalloutKind> kind;
    };
    const Case cases[] = {
        {R"("tip")", CalloutKind::tip},  {R"("important")", CalloutKind::important},
        {R"("Tip")", CalloutKind::note}, {R"("danger")", CalloutKind::note},
        {"5", CalloutKind::note},        {"true", CalloutKind::note},
        {"[]", CalloutKind::note},       {R"({"tip":null})", CalloutKind::note},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind_json);
        const RichNode node = read_node(R"({"type":"callout","attrs":{"kind":)" + std::string(c.kind_json) + "}}");
        ASSERT_TRUE(node.attrs);
        EXPECT_EQ(node.attrs->kind, c.kind);
    }
}

TEST(RichTextReading, RefusesWithTheReadersMessage) {
    struct Case {
        std::string_view json;
        std::string_view message;
    };
    const Case cases[] = {
        {R"({"type":"heading","attrs":{"level":300}})", "invalid value: integer `300`, expected u8"},
        {R"({"type":"heading","attrs":{"level":1.5}})", "invalid type: floating point `1.5`, expected u8"},
        {R"({"type":"orderedList","attrs":{"start":-1}})", "invalid value: integer `-1`, expected u32"},
        {R"({"content":[]})", "missing field `type`"},
        // attrs sorts before type, so its fault comes first.
        {R"({"attrs":"x"})", R"(invalid type: string "x", expected struct NodeAttrs)"},
        {R"({"type":"Doc"})",
         "unknown variant `Doc`, expected one of `doc`, `paragraph`, `text`, `heading`, `bulletList`, "
         "`orderedList`, `listItem`, `hardBreak`, `callout`"},
        {R"({"type":7})", "invalid type: integer `7`, expected string or map"},
        {R"("doc")", R"(invalid type: string "doc", expected struct RichNode)"},
        {R"({"type":"doc","content":{}})", "invalid type: map, expected a sequence"},
        {R"({"type":"doc","content":[{"type":"text","text":5}]})", "invalid type: integer `5`, expected a string"},
        {R"({"type":"text","marks":[{"type":"underline"}]})",
         "unknown variant `underline`, expected one of `bold`, `italic`, `link`"},
        {R"({"type":"text","marks":[{}]})", "missing field `type`"},
        {R"({"type":"text","marks":[{"type":"link"}]})", "missing field `attrs`"},
        {R"({"type":"text","marks":[{"type":"link","attrs":{}}]})", "missing field `href`"},
        {R"({"type":"text","marks":["bold"]})", R"(invalid type: string "bold", expected internally tagged enum Mark)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto node = read_rich_node(parse(c.json));
        ASSERT_FALSE(node.has_value());
        EXPECT_EQ(node.error().message, c.message);
    }
}

TEST(RichTextReading, KeepsTheLastOfARepeatedMemberAndDropsUnknownOnes) {
    const RichNode node = read_node(R"({"type":"text","text":"first","text":"last","id":9,
        "marks":[{"type":"bold","extra":1},{"type":"link","attrs":{"href":"https://x","target":"_blank"}}]})");
    EXPECT_EQ(node.text, "last");
    ASSERT_TRUE(node.marks);
    EXPECT_EQ(*node.marks, (std::vector<Mark>{mark::Bold{}, mark::Link{{"https://x"}}}));
}

TEST(RichTextWriting, WritesMembersInNodeOrderAndLeavesAbsentOnesOut) {
    const RichNode node = read_node(R"({"type":"doc","id":"dropped","content":[
        {"type":"callout","attrs":{"kind":null,"colour":"red"}},
        {"type":"heading","attrs":{"kind":"TIP","start":4,"level":2},"content":[]},
        {"marks":[{"type":"italic"},{"attrs":{"href":"https://x"},"type":"link"}],"text":"hi","type":"text"}]})");
    std::string out;
    json::Writer writer(out);
    write_rich_node(node, writer);
    EXPECT_EQ(out, R"({
  "type": "doc",
  "content": [
    {
      "type": "callout",
      "attrs": {}
    },
    {
      "type": "heading",
      "attrs": {
        "level": 2,
        "start": 4,
        "kind": "note"
      },
      "content": []
    },
    {
      "type": "text",
      "text": "hi",
      "marks": [
        {
          "type": "italic"
        },
        {
          "type": "link",
          "attrs": {
            "href": "https://x"
          }
        }
      ]
    }
  ]
})");

    // As a JSON value the members sort by key.
    EXPECT_EQ(
        json::to_json_compact(rich_node_to_json_value(node)),
        R"({"content":[{"attrs":{},"type":"callout"},)"
        R"({"attrs":{"kind":"note","level":2,"start":4},"content":[],"type":"heading"},)"
        R"({"marks":[{"type":"italic"},{"attrs":{"href":"https://x"},"type":"link"}],"text":"hi","type":"text"}],)"
        R"("type":"doc"})");
}

TEST(RichTextWriting, WritesAnAbsentDocumentMemberAsNull) {
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    writer.begin_object();
    write_rich_doc_member(writer, "notes", std::nullopt);
    write_rich_doc_member(writer, "body", read_node(R"({"type":"doc"})"));
    writer.end_object();
    EXPECT_EQ(out, R"({"notes":null,"body":{"type":"doc"}})");
}

}  // namespace
}  // namespace pavix::library
