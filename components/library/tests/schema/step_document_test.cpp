#include "pavix/library/schema/step_document.h"

#include <gtest/gtest.h>

#include <functional>

#include "pavix/json/write.h"
#include "support/schema_fixtures.h"

namespace pavix::library {
namespace {

using testing::as_json_string;
using testing::kAstral;
using testing::list_of;
using testing::parse;
using testing::repeat;

constexpr std::string_view kMinimalStep = R"({
    "id": "s1", "sortKey": "a0", "kind": "block", "action": "click", "actionText": "Click OK",
    "textParts": {"verb": "Click", "target": "OK", "kind": "button"},
    "showValue": false, "textEdited": false, "notes": null, "altText": null,
    "context": {"app": "Settings", "windowTitle": "Printers"},
    "target": {"name": "OK"},
    "media": {"id": "m1", "width": 800, "height": 600, "scale": 1, "captureRect": null},
    "highlight": null, "crop": null, "redactions": [], "annotations": [],
    "block": {"type": "text", "heading": "H", "body": null},
    "capturedAt": "2024-03-01T09:00:00.000Z", "updatedAt": "2024-03-01T09:05:00.000Z",
    "updatedBy": "Ada", "formatVersion": 1})";

// The same step in the array form, one element per member up to formatVersion.
constexpr std::string_view kMinimalStepElements =
    R"("s1","a0","block","click","Click OK",{"verb":"Click","target":"OK","kind":"button"},false,false,null,null,)"
    R"({"app":"Settings","windowTitle":"Printers"},{"name":"OK"},)"
    R"({"id":"m1","width":800,"height":600,"scale":1,"captureRect":null},null,null,[],[],[],)"
    R"({"type":"text","heading":"H","body":null},null,"2024-03-01T09:00:00.000Z","2024-03-01T09:05:00.000Z",)"
    R"("Ada",1)";

// Sets the member `key` of the object at `pointer` (a JSON Pointer) to the
// value of `json`.
void set(json::Value& step, std::string_view pointer, std::string_view key, std::string_view json) {
    json::Value* parent = step.pointer(pointer);
    ASSERT_TRUE(parent && parent->is_object()) << pointer;
    parent->as_object()->insert_or_assign(std::string(key), parse(json));
}

// Gives the step a code member to put faults in, once.
void ensure_code(json::Value& step) {
    if (!step.find("code")) set(step, "", "code", R"({"text":"dir","language":"cmd","outputShortened":false})");
}

void append(json::Value& step, std::string_view key, std::string_view element, std::size_t count) {
    json::Array* list = step.as_object()->operator[](key).as_array();
    ASSERT_TRUE(list) << key;
    for (std::size_t i = 0; i < count; ++i) list->push_back(parse(element));
}

std::expected<StepV1, std::string> parse_step_text(std::string_view text) { return parse_step_document(parse(text)); }

// Row i puts in the fault of check i. The step with the faults of rows i to
// the end must answer row i's message, so each check is shown to come before
// every later one; with no fault left the step passes.
TEST(StepDocument, RunsTheChecksInTheirOrder) {
    struct Row {
        std::string_view check;
        std::function<void(json::Value&)> fault;
        std::string message;
    };
    const Row rows[] = {
        {"id", [](json::Value& s) { set(s, "", "id", R"("a.b")"); }, "a step has an invalid id"},
        {"translations", [](json::Value& s) { set(s, "", "translations", "[]"); },
         "step s1 has translations that aren't a list of languages"},
        {"sortKey", [](json::Value& s) { set(s, "", "sortKey", R"("A1")"); }, "step s1 has an invalid sort key"},
        {"action", [](json::Value& s) { set(s, "", "action", as_json_string(repeat("a", 41))); },
         "step s1 its action is longer than 40 characters"},
        {"actionText", [](json::Value& s) { set(s, "", "actionText", as_json_string(repeat("a", 2001))); },
         "step s1 its wording is longer than 2000 characters"},
        {"verb", [](json::Value& s) { set(s, "/textParts", "verb", as_json_string(repeat("a", 201))); },
         "step s1 its verb is longer than 200 characters"},
        {"target name", [](json::Value& s) { set(s, "/textParts", "target", as_json_string(repeat("a", 2001))); },
         "step s1 its target name is longer than 2000 characters"},
        {"control type", [](json::Value& s) { set(s, "/textParts", "kind", as_json_string(repeat("a", 201))); },
         "step s1 its control type is longer than 200 characters"},
        {"typed value", [](json::Value& s) { set(s, "/textParts", "value", as_json_string(repeat("a", 2001))); },
         "step s1 its typed value is longer than 2000 characters"},
        {"altText", [](json::Value& s) { set(s, "", "altText", as_json_string(repeat("a", 2001))); },
         "step s1 its alt text is longer than 2000 characters"},
        {"app", [](json::Value& s) { set(s, "/context", "app", as_json_string(repeat("a", 261))); },
         "step s1 its app name is longer than 260 characters"},
        {"window title", [](json::Value& s) { set(s, "/context", "windowTitle", as_json_string(repeat("a", 2001))); },
         "step s1 its window title is longer than 2000 characters"},
        {"updatedBy", [](json::Value& s) { set(s, "", "updatedBy", as_json_string(repeat("a", 201))); },
         "step s1 updatedBy is longer than 200 characters"},
        {"redactions", [](json::Value& s) { append(s, "redactions", "[1,2,3,4,\"manual\"]", 501); },
         "step s1 has more than 500 blurred areas"},
        {"notPersonal",
         [](json::Value& s) {
             set(s, "", "notPersonal", "[]");
             append(s, "notPersonal", "[1,2,3,4]", 201);
         },
         "step s1 has more than 200 areas marked not personal"},
        {"notifications",
         [](json::Value& s) { set(s, "/media", "notifications", "[" + list_of("[1,2,3,4]", 51) + "]"); },
         "step s1 has more than 50 notification areas"},
        {"annotations", [](json::Value& s) { append(s, "annotations", R"(["box",1,2,3,4])", 201); },
         "step s1 has more than 200 annotations"},
        {"label text",
         [](json::Value& s) { append(s, "annotations", R"(["label",1,2,")" + repeat("a", 501) + "\"]", 1); },
         "step s1 a label is longer than 500 characters"},
        {"heading", [](json::Value& s) { set(s, "/block", "heading", as_json_string(repeat("a", 501))); },
         "step s1 its heading is longer than 500 characters"},
        {"code text",
         [](json::Value& s) {
             ensure_code(s);
             set(s, "/code", "text", as_json_string(repeat("a", 20001)));
         },
         "step s1 its code is longer than 20000 characters"},
        {"code output",
         [](json::Value& s) {
             ensure_code(s);
             set(s, "/code", "output", as_json_string(repeat("a", 16385)));
         },
         "step s1 its command output is longer than 16384 characters"},
        {"target", [](json::Value& s) { set(s, "/target", "details", as_json_string(repeat("a", 65536))); },
         "step s1 has more than 64 KB of captured element details"},
        {"media id", [](json::Value& s) { set(s, "/media", "id", R"("a/b")"); }, "step s1 names an invalid image"},
        {"notes", [](json::Value& s) { set(s, "", "notes", R"({"type":"paragraph"})"); },
         "step s1 notes don't start with a document node"},
        {"block body",
         [](json::Value& s) { set(s, "/block", "body", R"({"type":"doc","content":[{"type":"heading"}]})"); },
         "step s1 text contain a heading without a level from 1 to 3"},
    };
    for (std::size_t first = 0; first <= std::size(rows); ++first) {
        SCOPED_TRACE(first < std::size(rows) ? rows[first].check : "no fault");
        json::Value step = parse(kMinimalStep);
        for (std::size_t i = first; i < std::size(rows); ++i) rows[i].fault(step);
        testing::expect_outcome(parse_step_document(std::move(step)),
                                first < std::size(rows) ? std::optional(rows[first].message) : std::nullopt);
    }
}

TEST(StepDocument, ReadsWithTheReadersMessage) {
    struct Case {
        std::string_view name;
        std::function<void(json::Value&)> change;
        std::optional<std::string> message;  // none: passes
    };
    const auto erase = [](std::string_view key) { return [key](json::Value& s) { s.as_object()->erase(key); }; };
    const auto with = [](std::string_view key, std::string json) {
        return [key, json](json::Value& s) { set(s, "", key, json); };
    };
    const Case cases[] = {
        {"no id and no sortKey",
         [&](json::Value& s) {
             erase("id")(s);
             erase("sortKey")(s);
         },
         "a step: missing field `id`"},
        {"bad action and no sortKey",
         [&](json::Value& s) {
             with("action", "5")(s);
             erase("sortKey")(s);
         },
         "a step: invalid type: integer `5`, expected a string"},
        {"bad action and bad sortKey",
         [&](json::Value& s) {
             with("sortKey", "true")(s);
             with("action", "5")(s);
         },
         "a step: invalid type: integer `5`, expected a string"},
        {"kind in capitals", with("kind", R"("Block")"),
         "a step: unknown variant `Block`, expected `interaction` or `block`"},
        {"kind as a one-key map", with("kind", R"({"block":null})"), std::nullopt},
        {"kind map with a value", with("kind", R"({"block":1})"), "a step: invalid type: integer `1`, expected unit"},
        {"kind map with two keys", with("kind", R"({"block":null,"interaction":null})"),
         "a step: invalid value: map, expected map with a single key"},
        {"kind as a number", with("kind", "2"), "a step: invalid type: integer `2`, expected string or map"},
        {"formatVersion 0", with("formatVersion", "0"), std::nullopt},
        {"formatVersion 7", with("formatVersion", "7"), std::nullopt},
        {"formatVersion -1", with("formatVersion", "-1"), "a step: invalid value: integer `-1`, expected u32"},
        {"formatVersion 2^32", with("formatVersion", "4294967296"),
         "a step: invalid value: integer `4294967296`, expected u32"},
        {"formatVersion 1.0", with("formatVersion", "1.0"), "a step: invalid type: floating point `1.0`, expected u32"},
        {"redactions null", with("redactions", "null"), "a step: invalid type: null, expected a sequence"},
        {"annotations null", with("annotations", "null"), "a step: invalid type: null, expected a sequence"},
        {"notes null, block null, translations null",
         [&](json::Value& s) {
             with("notes", "null")(s);
             with("block", "null")(s);
             with("translations", "null")(s);
         },
         std::nullopt},
        {"no target", erase("target"), std::nullopt},
        {"reviewRequired 1", with("reviewRequired", "1"), "a step: invalid type: integer `1`, expected a boolean"},
        {"showValue null", with("showValue", "null"), "a step: invalid type: null, expected a boolean"},
        {"textParts null", with("textParts", "null"), "a step: invalid type: null, expected struct TextParts"},
        {"highlight of a bad shape", with("highlight", R"({"shape":"oval","x":1,"y":1,"w":1,"h":1})"),
         "a step: unknown variant `oval`, expected `circle` or `box`"},
        {"naming bad in several ways", with("naming", R"({"name":5,"kind":"Button","source":"guess"})"), std::nullopt},
        {"naming as a number", with("naming", "3"), std::nullopt},
        {"a member outside the record", with("page", R"({"url":"https://x"})"), std::nullopt},
        {"invalid id before every other fault",
         [&](json::Value& s) {
             with("id", as_json_string(repeat("a", 129)))(s);
             with("sortKey", R"("")")(s);
         },
         "a step has an invalid id"},
        {"id of 128", with("id", as_json_string(repeat("a", 128))), std::nullopt},
        {"translations before the sort key",
         [&](json::Value& s) {
             with("translations", R"({"fr":{"altText":1}})")(s);
             with("sortKey", R"("")")(s);
         },
         "step s1 its fr altText has the wrong type"},
        {"empty sortKey", with("sortKey", R"("")"), "step s1 has an invalid sort key"},
        {"sortKey with a hyphen", with("sortKey", R"("a-1")"), "step s1 has an invalid sort key"},
        {"sortKey of 200", with("sortKey", as_json_string(repeat("z9", 100))), std::nullopt},
        {"sortKey of 201", with("sortKey", as_json_string(repeat("z9", 100) + "0")), "step s1 has an invalid sort key"},
        {"action of 20 emoji", with("action", as_json_string(repeat(kAstral, 20))), std::nullopt},
        {"action of 21 emoji", with("action", as_json_string(repeat(kAstral, 21))),
         "step s1 its action is longer than 40 characters"},
        {"media without a picture id", with("media", R"({"id":null})"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json::Value step = parse(kMinimalStep);
        c.change(step);
        testing::expect_outcome(parse_step_document(std::move(step)), c.message);
    }
    const auto text = parse_step_text(R"("s1")");
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), R"(a step: invalid type: string "s1", expected struct StepV1)");
}

TEST(StepDocument, ReadsTheArrayForm) {
    const auto object = parse_step_text(kMinimalStep);
    ASSERT_TRUE(object.has_value()) << object.error();
    const auto elements24 = parse_step_text("[" + std::string(kMinimalStepElements) + "]");
    ASSERT_TRUE(elements24.has_value()) << elements24.error();
    EXPECT_EQ(*elements24, *object);
    EXPECT_FALSE(elements24->review_required || elements24->naming || elements24->translations);

    const auto first = [](std::size_t count) {
        const json::Value all = parse("[" + std::string(kMinimalStepElements) + "]");
        const json::Array& array = *all.as_array();
        return json::to_json_compact(json::Array(array.begin(), array.begin() + count));
    };
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {first(23), "a step: invalid length 23, expected struct StepV1 with 27 elements"},
        {"[" + std::string(kMinimalStepElements) + R"(,true,null,null,"x"])",
         "a step: invalid length 28, expected fewer elements in array"},
        // Where the array ends, members that may be missing take their
        // default and the first that may not is named by its position.
        {first(11), "a step: invalid length 12, expected struct StepV1 with 27 elements"},
        {first(16), "a step: invalid length 18, expected struct StepV1 with 27 elements"},
        {first(19), "a step: invalid length 20, expected struct StepV1 with 27 elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto step = parse_step_text(c.json);
        ASSERT_FALSE(step.has_value());
        EXPECT_EQ(step.error(), c.message);
    }
}

TEST(StepDocument, MeasuresTheCompactFormOfTheCapturedDetails) {
    // {"t":"..."} is 8 bytes around the text; the pretty form is longer.
    for (const auto& [bytes, passes] : {std::pair{65536u, true}, std::pair{65537u, false}}) {
        SCOPED_TRACE(bytes);
        json::Value step = parse(kMinimalStep);
        set(step, "", "target", R"({"t":")" + repeat("a", bytes - 8) + "\"}");
        EXPECT_GT(json::to_json_pretty(*step.find("target")).size(), 65536u);
        const auto parsed = parse_step_document(std::move(step));
        EXPECT_EQ(parsed.has_value(), passes);
    }
}

TEST(StepDocument, WritesMembersInOrderWithNullsAndLeftOutMembers) {
    json::Value step = parse(kMinimalStep);
    step.as_object()->erase("target");
    set(step, "", "naming", R"({"name":"OK","kind":"Button","source":"element","needsReview":false})");
    set(step, "", "notPersonal", "[]");
    set(step, "", "reviewRequired", "false");
    const auto parsed = parse_step_document(std::move(step));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(write_step_document(*parsed), R"({
  "id": "s1",
  "sortKey": "a0",
  "kind": "block",
  "action": "click",
  "actionText": "Click OK",
  "textParts": {
    "verb": "Click",
    "target": "OK",
    "kind": "button"
  },
  "showValue": false,
  "textEdited": false,
  "notes": null,
  "altText": null,
  "context": {
    "app": "Settings",
    "windowTitle": "Printers"
  },
  "target": null,
  "media": {
    "id": "m1",
    "width": 800,
    "height": 600,
    "scale": 1,
    "captureRect": null
  },
  "highlight": null,
  "crop": null,
  "redactions": [],
  "annotations": [],
  "block": {
    "type": "text",
    "heading": "H",
    "body": null
  },
  "capturedAt": "2024-03-01T09:00:00.000Z",
  "updatedAt": "2024-03-01T09:05:00.000Z",
  "updatedBy": "Ada",
  "formatVersion": 1,
  "reviewRequired": false
})");
}

// Every member in use, out of order, with members outside the records, a
// lenient code language and translations to normalise.
TEST(StepDocument, RoundTripsAFullStep) {
    testing::expect_golden_round_trip("schema/step_full.json", "schema/step_full.written.json", parse_step_document,
                                      write_step_document);
}

}  // namespace
}  // namespace pavix::library
