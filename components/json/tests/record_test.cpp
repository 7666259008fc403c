#include "pavix/json/record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "parse_ok.h"
#include "pavix/json/parse.h"

// Shapes like the guide and step documents, declared with the kit.
namespace pavix::json::fixtures {

enum class BlockType { header, text, tip, callout, warning, alert };
enum class StepKind { interaction, block };
enum class Colour { red, amber };

const Vocabulary<BlockType>& json_vocabulary(std::type_identity<BlockType>) {
    static const Vocabulary<BlockType> words{
        {"header", BlockType::header},   {"text", BlockType::text},       {"tip", BlockType::tip},
        {"callout", BlockType::callout}, {"warning", BlockType::warning}, {"alert", BlockType::alert},
    };
    return words;
}

const Vocabulary<StepKind>& json_vocabulary(std::type_identity<StepKind>) {
    static const Vocabulary<StepKind> words{{"interaction", StepKind::interaction}, {"block", StepKind::block}};
    return words;
}

const Vocabulary<Colour>& json_vocabulary(std::type_identity<Colour>) {
    static const Vocabulary<Colour> words{{"red", Colour::red}, {"amber", Colour::amber}};
    return words;
}

struct StepContext {
    std::optional<std::string> app;
    std::string window_title;
};

const Record<StepContext>& json_record(std::type_identity<StepContext>) {
    static const Record<StepContext> record("StepContext", {
                                                               member("app", &StepContext::app),
                                                               member("windowTitle", &StepContext::window_title),
                                                           });
    return record;
}

struct Block {
    BlockType type = BlockType::text;
    std::string heading;
    std::optional<Value> body;
};

const Record<Block>& json_record(std::type_identity<Block>) {
    static const Record<Block> record("Block", {
                                                   member("type", &Block::type),
                                                   member("heading", &Block::heading),
                                                   member("body", &Block::body),
                                               });
    return record;
}

// A document with members that may be left off the end of its array form.
struct Doc {
    std::string id;
    std::optional<std::string> intro;
    std::vector<std::string> tags;
    StepKind kind = StepKind::interaction;
    std::optional<std::string> language;
    std::optional<Block> block;
    std::uint32_t format_version = 0;
    std::optional<std::string> note;
    std::vector<StepContext> extra;
    bool review = false;
    std::optional<int> naming;
};

const Record<Doc>& json_record(std::type_identity<Doc>) {
    static const Record<Doc> record(
        "Doc",
        {
            member("id", &Doc::id),
            member("intro", &Doc::intro),
            member("tags", &Doc::tags),
            member("kind", &Doc::kind),
            member("language", &Doc::language, {.presence = Presence::defaulted, .output = Output::omit_when_absent}),
            member("block", &Doc::block),
            member("formatVersion", &Doc::format_version),
            member("note", &Doc::note, {.presence = Presence::defaulted, .output = Output::omit_when_absent}),
            member("extra", &Doc::extra, {.presence = Presence::defaulted, .output = Output::omit_when_empty}),
            member("review", &Doc::review, {.presence = Presence::defaulted, .output = Output::only_true}),
            member("naming", &Doc::naming,
                   {.presence = Presence::defaulted, .output = Output::omit_when_absent, .lenient = true}),
        });
    return record;
}

struct Arrow {
    std::array<Number, 2> from{}, to{};
    std::optional<Colour> colour;
};
struct Label {
    Number x, y;
    std::string text;
    std::optional<Colour> colour;
};
using Annotation = std::variant<Arrow, Label>;

Read<std::array<Number, 2>> read_point(const Value& value) {
    return read_fixed_array<Number, 2>(value, &Codec<Number>::read, elements_in_sequence(2));
}

const TaggedUnion<Annotation>& json_tagged_union(std::type_identity<Annotation>) {
    static const TaggedUnion<Annotation> annotation(
        "Annotation", "type",
        tagged("arrow",
               Record<Arrow>::struct_variant(
                   "Annotation::Arrow",
                   {
                       member("from", &Arrow::from, {.read = read_point}),
                       member("to", &Arrow::to, {.read = read_point}),
                       member("colour", &Arrow::colour,
                              {.presence = Presence::defaulted, .output = Output::omit_when_absent, .lenient = true}),
                   })),
        tagged("label",
               Record<Label>::struct_variant(
                   "Annotation::Label",
                   {
                       member("x", &Label::x),
                       member("y", &Label::y),
                       member("text", &Label::text),
                       member("colour", &Label::colour,
                              {.presence = Presence::defaulted, .output = Output::omit_when_absent, .lenient = true}),
                   })));
    return annotation;
}

struct EditLock {
    std::string name, pc, session;
    std::uint64_t counter = 0;
    std::string since;
};

const Record<EditLock>& json_record(std::type_identity<EditLock>) {
    static const Record<EditLock> record("EditLock", {
                                                         member("name", &EditLock::name),
                                                         member("pc", &EditLock::pc),
                                                         member("session", &EditLock::session),
                                                         member("counter", &EditLock::counter),
                                                         member("since", &EditLock::since),
                                                     });
    return record;
}

}  // namespace pavix::json::fixtures

namespace pavix::json {
namespace {

using namespace fixtures;

using fixtures::parse_ok;

template <class T>
std::string read_error(std::string_view text) {
    const Read<T> read = read_value<T>(parse_ok(text));
    return read ? "(read)" : read.error().to_string();
}

template <class T>
std::string written(const T& value, Layout layout = Layout::pretty) {
    std::string out;
    Writer writer(out, layout);
    write_value(writer, value);
    return out;
}

TEST(JsonRead, DescribesFoundValuesAsSerdeDoes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"-1", "integer `-1`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"1.0", "floating point `1.0`"},
        {"-0", "floating point `-0.0`"},
        {"0.5", "floating point `0.5`"},
        {"1e16", "floating point `1e16`"},
        {"1.5e-7", "floating point `1.5e-7`"},
        {"123456789012345678901", "floating point `1.2345678901234568e20`"},
        {R"("x")", R"(string "x")"},
        {R"("a\"b\\c\n\t\u0000\u0001\u007f'/é")", "string \"a\\\"b\\\\c\\n\\t\\0\\u{1}\\u{7f}'/é\""},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& [text, description] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(describe(parse_ok(text)), description);
    }
    EXPECT_EQ(describe_float(std::nan("")), "floating point `NaN`");
}

TEST(JsonRead, BuildsEachMessageForm) {
    const std::string_view two[] = {"interaction", "block"};
    const std::string_view three[] = {"arrow", "label", "box"};
    EXPECT_EQ(missing_field("id").message, "missing field `id`");
    EXPECT_EQ(duplicate_field("name").message, "duplicate field `name`");
    EXPECT_EQ(invalid_type(Value(5), "a string").message, "invalid type: integer `5`, expected a string");
    EXPECT_EQ(invalid_value(Value(-1), "u32").message, "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(invalid_length(3, "fewer elements in array").message,
              "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(unknown_variant("Block", two).message, "unknown variant `Block`, expected `interaction` or `block`");
    EXPECT_EQ(unknown_variant("circle", three).message,
              "unknown variant `circle`, expected one of `arrow`, `label`, `box`");
    EXPECT_EQ(unknown_variant("x", std::span(three).first(1)).message, "unknown variant `x`, expected `arrow`");
    EXPECT_FALSE(missing_field("id").has_position());
    EXPECT_EQ(missing_field("id").to_string(), "missing field `id`");
}

TEST(JsonRead, IntegersAreRangeCheckedAndFloatsTakeAnyNumber) {
    EXPECT_EQ(read_error<std::uint32_t>("-1"), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_error<std::uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(read_error<std::uint32_t>("1.0"), "invalid type: floating point `1.0`, expected u32");
    EXPECT_EQ(read_error<std::uint32_t>(R"("1")"), "invalid type: string \"1\", expected u32");
    EXPECT_EQ(read_error<std::uint8_t>("256"), "invalid value: integer `256`, expected u8");
    EXPECT_EQ(read_error<std::uint16_t>("null"), "invalid type: null, expected u16");
    EXPECT_EQ(read_error<std::int32_t>("-2147483649"), "invalid value: integer `-2147483649`, expected i32");
    EXPECT_EQ(read_error<std::int64_t>("9223372036854775808"),
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(read_error<double>("true"), "invalid type: boolean `true`, expected f64");
    EXPECT_EQ(read_error<float>("[]"), "invalid type: sequence, expected f32");
    EXPECT_EQ(read_error<bool>("1"), "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_error<std::string>("{}"), "invalid type: map, expected a string");
    EXPECT_EQ(read_error<std::vector<int>>("null"), "invalid type: null, expected a sequence");
    EXPECT_EQ(read_error<std::vector<std::int32_t>>("[1, -2, 0.5]"),
              "invalid type: floating point `0.5`, expected i32");
    EXPECT_EQ(read_error<Number>(R"("5")"), "invalid type: string \"5\", expected a JSON number");
    EXPECT_EQ((read_error<std::map<std::string, int>>("[]")), "invalid type: sequence, expected a map");
    EXPECT_EQ((read_error<std::array<int, 4>>("[1, 2, 3]")), "invalid length 3, expected an array of length 4");
    EXPECT_EQ((read_error<std::array<int, 4>>("[1, 2, 3, 4, 5]")),
              "invalid length 5, expected fewer elements in array");

    EXPECT_EQ(read_value<std::uint64_t>(parse_ok("18446744073709551615")), UINT64_MAX);
    EXPECT_EQ(read_value<std::int64_t>(parse_ok("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(read_value<double>(parse_ok("3")), 3.0);
    EXPECT_EQ(read_value<float>(parse_ok("1e300")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(read_value<float>(parse_ok("-3.4028235e38")), -std::numeric_limits<float>::max());
    EXPECT_EQ(*read_value<std::optional<std::string>>(parse_ok("null")), std::nullopt);
    const auto map = read_value<std::map<std::string, int>>(parse_ok(R"({"b": 2, "a": 1})"));
    ASSERT_TRUE(map);
    EXPECT_EQ(written(*map, Layout::compact), R"({"a":1,"b":2})");
}

TEST(JsonRecord, ReadsTheObjectFormInKeyOrderThenReportsTheFirstMissingMember) {
    const auto context = read_value<StepContext>(parse_ok(R"({"windowTitle": "W", "other": [1]})"));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->app, std::nullopt);
    EXPECT_EQ(context->window_title, "W");
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({})", "missing field `windowTitle`"},
        {R"({"app": "A"})", "missing field `windowTitle`"},
        {R"({"windowTitle": null})", "invalid type: null, expected a string"},
        // A wrongly typed member is reported before a missing one, and of two
        // the one whose key sorts first.
        {R"({"app": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"windowTitle": 1, "app": true})", "invalid type: boolean `true`, expected a string"},
        {R"("x")", "invalid type: string \"x\", expected struct StepContext"},
        {R"(null)", "invalid type: null, expected struct StepContext"},
        {R"(["A"])", "invalid length 1, expected struct StepContext with 2 elements"},
        {R"([null, "W", 3])", "invalid length 3, expected fewer elements in array"},
        {R"([null, 7, 3])", "invalid type: integer `7`, expected a string"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_error<StepContext>(text), error);
    }
    const auto from_array = read_value<StepContext>(parse_ok(R"(["A", "W"])"));
    ASSERT_TRUE(from_array);
    EXPECT_EQ(from_array->app, "A");
}

TEST(JsonRecord, ArrayFormMayLeaveOffDefaultedMembersAtItsEnd) {
    // Members: id, intro, tags, kind, language*, block, formatVersion,
    // note*, extra*, review*, naming* (* may be left off the end).
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"(["i", null, [], "block", null, null, 1])", "(read)"},
        {R"(["i", null, [], "block", null, null, 1, "n", [], true, 3])", "(read)"},
        {R"(["i", null, [], "block"])", "invalid length 5, expected struct Doc with 11 elements"},
        {R"(["i", null])", "invalid length 2, expected struct Doc with 11 elements"},
        {R"(["i", null, [], "block", null, null])", "invalid length 6, expected struct Doc with 11 elements"},
        {R"(["i", null, [], "block", null, null, 1, "n", [], true, 3, 0])",
         "invalid length 12, expected fewer elements in array"},
        {R"([])", "invalid length 0, expected struct Doc with 11 elements"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_error<Doc>(text), error);
    }
}

TEST(JsonRecord, VocabulariesReadAStringOrAOneKeyObject) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"("Tip")", "unknown variant `Tip`, expected one of `header`, `text`, `tip`, `callout`, `warning`, `alert`"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"tip": null, "text": null})", "invalid value: map, expected map with a single key"},
        {R"({"tip": 5})", "invalid type: integer `5`, expected unit"},
        {R"({"Tip": 5})",
         "unknown variant `Tip`, expected one of `header`, `text`, `tip`, `callout`, `warning`, `alert`"},
        {R"(5)", "invalid type: integer `5`, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_error<BlockType>(text), error);
    }
    EXPECT_EQ(read_value<BlockType>(parse_ok(R"({"tip": null})")), BlockType::tip);
    EXPECT_EQ(read_value<BlockType>(parse_ok(R"("alert")")), BlockType::alert);
    EXPECT_EQ(read_error<StepKind>(R"("Block")"), "unknown variant `Block`, expected `interaction` or `block`");
    EXPECT_EQ(written(StepKind::block), R"("block")");
}

TEST(JsonRecord, ErrorsOfNestedRecordsAndVocabulariesEndTheRead) {
    EXPECT_EQ(read_error<Doc>(R"({"block": {"type": "Tip", "heading": "h"}, "id": 5})"),
              "unknown variant `Tip`, expected one of `header`, `text`, `tip`, `callout`, `warning`, `alert`");
    EXPECT_EQ(read_error<Doc>(R"({"id": "i", "tags": [], "kind": "block", "formatVersion": -1})"),
              "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_error<Doc>(R"({"id": "i", "tags": [], "kind": "block"})"), "missing field `formatVersion`");
    EXPECT_EQ(read_error<Doc>(R"({"id": "i", "tags": [], "kind": "block", "formatVersion": 1, "extra": null})"),
              "invalid type: null, expected a sequence");
}

TEST(JsonRecord, LenientMembersDropFaultsAndDefaultedMembersTakeTheirDefault) {
    const auto doc = read_value<Doc>(
        parse_ok(R"({"id": "i", "tags": ["t"], "kind": {"block": null}, "formatVersion": 7, "naming": "bad"})"));
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->kind, StepKind::block);
    EXPECT_EQ(doc->naming, std::nullopt);
    EXPECT_TRUE(doc->extra.empty());
    EXPECT_FALSE(doc->review);
}

TEST(JsonRecord, WritesMembersInOrderWithTheirOutputRules) {
    Doc doc;
    doc.id = "i";
    doc.tags = {"a", "b"};
    doc.block = Block{BlockType::tip, "Heads up", std::nullopt};
    doc.format_version = 1;
    EXPECT_EQ(written(doc),
              "{\n"
              "  \"id\": \"i\",\n"
              "  \"intro\": null,\n"
              "  \"tags\": [\n"
              "    \"a\",\n"
              "    \"b\"\n"
              "  ],\n"
              "  \"kind\": \"interaction\",\n"
              "  \"block\": {\n"
              "    \"type\": \"tip\",\n"
              "    \"heading\": \"Heads up\",\n"
              "    \"body\": null\n"
              "  },\n"
              "  \"formatVersion\": 1\n"
              "}");
    doc.tags.clear();
    doc.block.reset();
    doc.language = "de";
    doc.extra = {StepContext{std::nullopt, "W"}};
    doc.review = true;
    doc.naming = 2;
    const std::string compact = written(doc, Layout::compact);
    EXPECT_EQ(compact, R"({"id":"i","intro":null,"tags":[],"kind":"interaction","language":"de","block":null,)"
                       R"("formatVersion":1,"extra":[{"app":null,"windowTitle":"W"}],"review":true,"naming":2})");
    // What is written reads back the same.
    const auto back = read_value<Doc>(parse_ok(compact));
    ASSERT_TRUE(back);
    EXPECT_EQ(written(*back, Layout::compact), compact);
    EXPECT_EQ(to_value(doc), parse_ok(compact));
}

TEST(JsonRecord, TaggedUnionsFindTheTagAnywhere) {
    const auto label = read_value<Annotation>(parse_ok(R"({"x": 1, "y": 2.5, "text": "t", "type": "label"})"));
    ASSERT_TRUE(label);
    ASSERT_TRUE(std::holds_alternative<Label>(*label));
    EXPECT_EQ(std::get<Label>(*label).y, Number(2.5));
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"x": 1})", "missing field `type`"},
        {R"([])", "missing field `type`"},
        {R"({"type": 5})", "invalid type: integer `5`, expected variant identifier"},
        {R"({"type": "circle"})", "unknown variant `circle`, expected `arrow` or `label`"},
        {R"({"type": "label", "x": 1, "y": 2})", "missing field `text`"},
        {R"({"type": "arrow", "from": [1, 2, 3], "to": [1, 2]})", "invalid length 3, expected 2 elements in sequence"},
        {R"({"type": "arrow", "from": [1], "to": [1, 2]})", "invalid length 1, expected an array of length 2"},
        {R"({"type": "arrow", "from": [1, 2]})", "missing field `to`"},
        {R"({"type": "label", "x": "1", "y": 2, "text": ""})", "invalid type: string \"1\", expected a JSON number"},
        {R"("x")", "invalid type: string \"x\", expected internally tagged enum Annotation"},
        {R"(["label", 1, 2])", "invalid length 2, expected struct variant Annotation::Label with 4 elements"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_error<Annotation>(text), error);
    }
    const auto arrow = read_value<Annotation>(parse_ok(R"(["arrow", [1, 2], [3.0, -4], "amber"])"));
    ASSERT_TRUE(arrow);
    EXPECT_EQ(written(*arrow, Layout::compact), R"({"type":"arrow","from":[1,2],"to":[3.0,-4],"colour":"amber"})");
    // A colour that does not read is dropped, not refused.
    const auto plain =
        read_value<Annotation>(parse_ok(R"({"type": "label", "x": 1, "y": 2, "text": "t", "colour": "Red"})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(written(*plain, Layout::compact), R"({"type":"label","x":1,"y":2,"text":"t"})");
}

TEST(JsonRecord, ReadsFromTextInDocumentOrderAndRefusesRepeatedMembers) {
    const Record<EditLock>& lock = json_record(std::type_identity<EditLock>{});
    const auto ok = lock.read_text(
        " {\"since\": \"2024\", \"name\": \"N\", \"note\": {\"a\": [1]}, \"pc\": \"P\", \"session\": \"S\", "
        "\"counter\": 3}\n");
    ASSERT_TRUE(ok) << ok.error().to_string();
    EXPECT_EQ(ok->counter, 3u);
    EXPECT_EQ(ok->since, "2024");
    const auto from_array = lock.read_text(R"(["N", "P", "S", 0, "T"])");
    ASSERT_TRUE(from_array);
    EXPECT_EQ(from_array->session, "S");

    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"name": "a", "name": "b", "pc": "", "session": "", "counter": 0, "since": ""})",
         "duplicate field `name` at line 1 column 20"},
        {R"({"name": "a", "pc": "", "session": "", "counter": -1, "since": ""})",
         "invalid value: integer `-1`, expected u64 at line 1 column 52"},
        {R"({"name": "a", "pc": "", "session": "", "counter": 1.5, "since": ""})",
         "invalid type: floating point `1.5`, expected u64 at line 1 column 53"},
        {R"({"name": "a", "pc": "", "session": ""})", "missing field `counter` at line 1 column 38"},
        {R"({"name": "a", "pc": "", "session": "", "counter": 0, "since": ""} x)",
         "trailing characters at line 1 column 67"},
        {R"(["N", "P", "S", 0])", "invalid length 4, expected struct EditLock with 5 elements at line 1 column 18"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {R"({"name": "a", "x": [1,}] })", "expected value at line 1 column 23"},
        {R"({"name": "a",})", "trailing comma at line 1 column 14"},
        {R"({"name" "a"})", "expected `:` at line 1 column 9"},
        {R"({"name": "a")", "EOF while parsing an object at line 1 column 12"},
        {R"(5)", "invalid type: integer `5`, expected struct EditLock at line 1 column 1"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const auto read = lock.read_text(text);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().to_string(), error);
    }
}

}  // namespace
}  // namespace pavix::json
