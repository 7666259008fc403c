// Every limit of the guide and step documents, through the save commands:
// one past a limit is refused with the field and the limit, and every file
// on disk stays byte for byte as it was; at the limit the document is stored
// and loads back equal.

#include <gtest/gtest.h>

#include <functional>

#include "library_fixture.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "tests/support/file_tree.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
using testing::tree_of;

constexpr std::string_view kGuide = R"({"id":"g1","title":"Send a report","description":"","intro":null,
  "outro":null,"brandProfileId":null,"tags":[],"owner":"","reviewBy":null,"createdAt":"2026-01-02T03:04:05.006Z",
  "createdBy":"","updatedAt":"2026-01-02T03:04:05.006Z","updatedBy":"","formatVersion":1})";

constexpr std::string_view kStep = R"({"id":"s1","sortKey":"a","kind":"interaction","action":"click",
  "actionText":"Click Save","textParts":{"verb":"click","target":"Save","kind":"button"},"showValue":false,
  "textEdited":false,"notes":null,"altText":null,"context":{"app":"notepad.exe","windowTitle":"Notes"},
  "target":null,"media":{"id":"m1","width":100,"height":100,"scale":1,"captureRect":null},"highlight":null,
  "crop":null,"redactions":[],"annotations":[],"block":null,"capturedAt":"2026-01-02T03:04:05.006Z",
  "updatedAt":"2026-01-02T03:04:05.006Z","updatedBy":"","formatVersion":1})";

json::Value parsed(std::string_view text) { return *json::parse_json_value(text); }
json::Value text_of(std::size_t units) { return std::string(units, 'a'); }
json::Value list_of(std::size_t count, const std::function<json::Value(std::size_t)>& element) {
    json::Array list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(element(i));
    return list;
}
json::Value area(std::size_t i) {
    return json::Object{{"x", static_cast<std::uint64_t>(i % 100)}, {"y", 1}, {"w", 1}, {"h", 1}};
}
json::Value with(json::Value object, std::string_view key, json::Value value) {
    object.as_object()->insert_or_assign(std::string(key), std::move(value));
    return object;
}

struct Limit {
    std::string_view field;
    bool step;
    std::size_t limit;
    // Sets the field to `size` (units of text, or entries of a list).
    std::function<void(json::Value&, std::size_t)> set;
    // What the refusal says after "because".
    std::string_view fault;
};

void put(json::Value& document, std::string_view key, json::Value value) {
    document.as_object()->insert_or_assign(std::string(key), std::move(value));
}
auto member(std::string_view key) {
    return [key](json::Value& document, std::size_t size) { put(document, key, text_of(size)); };
}
auto inner(std::string_view outer, std::string_view key) {
    return [outer, key](json::Value& document, std::size_t size) {
        put(document, outer, with(document[outer], key, text_of(size)));
    };
}
auto translated(std::string_view language, std::string_view key) {
    return [language, key](json::Value& document, std::size_t size) {
        put(document, "translations",
            json::Object{{std::string(language), json::Object{{std::string(key), text_of(size)}}}});
    };
}

const Limit kLimits[] = {
    {"title", false, 300, member("title"), "guide.json: the title is longer than 300 characters"},
    {"description", false, 5000, member("description"), "guide.json: the description is longer than 5000 characters"},
    {"owner", false, 200, member("owner"), "guide.json: the owner is longer than 200 characters"},
    {"createdBy", false, 200, member("createdBy"), "guide.json: createdBy is longer than 200 characters"},
    {"updatedBy", false, 200, member("updatedBy"), "guide.json: updatedBy is longer than 200 characters"},
    {"tag", false, 60, [](json::Value& d, std::size_t n) { put(d, "tags", json::Array{text_of(n)}); },
     "guide.json: a tag is longer than 60 characters"},
    {"tags", false, 50,
     [](json::Value& d, std::size_t n) {
         put(d, "tags", list_of(n, [](std::size_t i) { return "t" + std::to_string(i); }));
     },
     "guide.json: it has more than 50 tags"},
    {"translated title", false, 300, translated("de", "title"),
     "guide.json its de title is longer than 300 characters"},
    {"translated description", false, 5000, translated("de", "description"),
     "guide.json its de description is longer than 5000 characters"},

    {"action", true, 40, member("action"), "step s1 its action is longer than 40 characters"},
    {"step text", true, 2000, member("actionText"), "step s1 its wording is longer than 2000 characters"},
    {"verb", true, 200, inner("textParts", "verb"), "step s1 its verb is longer than 200 characters"},
    {"target name", true, 2000, inner("textParts", "target"), "step s1 its target name is longer than 2000 characters"},
    {"control type", true, 200, inner("textParts", "kind"), "step s1 its control type is longer than 200 characters"},
    {"typed value", true, 2000, inner("textParts", "value"), "step s1 its typed value is longer than 2000 characters"},
    {"alt text", true, 2000, member("altText"), "step s1 its alt text is longer than 2000 characters"},
    {"app name", true, 260, inner("context", "app"), "step s1 its app name is longer than 260 characters"},
    {"window title", true, 2000, inner("context", "windowTitle"),
     "step s1 its window title is longer than 2000 characters"},
    {"step updatedBy", true, 200, member("updatedBy"), "step s1 updatedBy is longer than 200 characters"},
    {"blurred areas", true, 500,
     [](json::Value& d, std::size_t n) {
         put(d, "redactions", list_of(n, [](std::size_t i) { return with(area(i), "source", "manual"); }));
     },
     "step s1 has more than 500 blurred areas"},
    {"areas marked not personal", true, 200,
     [](json::Value& d, std::size_t n) { put(d, "notPersonal", list_of(n, area)); },
     "step s1 has more than 200 areas marked not personal"},
    {"notification areas", true, 50,
     [](json::Value& d, std::size_t n) { put(d, "media", with(d["media"], "notifications", list_of(n, area))); },
     "step s1 has more than 50 notification areas"},
    {"arrows, boxes and labels", true, 200,
     [](json::Value& d, std::size_t n) {
         put(d, "annotations", list_of(n, [](std::size_t i) { return with(area(i), "type", "box"); }));
     },
     "step s1 has more than 200 annotations"},
    {"label", true, 500,
     [](json::Value& d, std::size_t n) {
         put(d, "annotations", json::Array{json::Object{{"type", "label"}, {"x", 1}, {"y", 1}, {"text", text_of(n)}}});
     },
     "step s1 a label is longer than 500 characters"},
    {"block heading", true, 500,
     [](json::Value& d, std::size_t n) {
         put(d, "kind", "block");
         put(d, "block", json::Object{{"type", "tip"}, {"heading", text_of(n)}, {"body", nullptr}});
     },
     "step s1 its heading is longer than 500 characters"},
    {"code", true, 20000,
     [](json::Value& d, std::size_t n) {
         put(d, "code",
             json::Object{
                 {"text", text_of(n)}, {"language", "plain"}, {"output", nullptr}, {"outputShortened", false}});
     },
     "step s1 its code is longer than 20000 characters"},
    {"command output", true, 16384,
     [](json::Value& d, std::size_t n) {
         put(d, "code",
             json::Object{{"text", ""}, {"language", "plain"}, {"output", text_of(n)}, {"outputShortened", false}});
     },
     "step s1 its command output is longer than 16384 characters"},
    {"translated step text", true, 2000, translated("fr", "actionText"),
     "step s1 its fr actionText is longer than 2000 characters"},
    {"translated alt text", true, 2000, translated("fr", "altText"),
     "step s1 its fr altText is longer than 2000 characters"},
    {"translated heading", true, 500, translated("fr", "heading"),
     "step s1 its fr heading is longer than 500 characters"},
};

class LibraryLimitsTest : public LibraryTest {
protected:
    LibraryLimitsTest() {
        add_guide("g1", kGuide);
        add_step("g1", "s1", kStep);
    }

    framework::Answer save(const Limit& limit, const json::Value& document) {
        const char* command = limit.step ? "library_save_step" : "library_save_guide";
        const char* key = limit.step ? "step" : "guide";
        return call(command, json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {key, document}});
    }

    // The document as library_load_guide answers it.
    json::Value loaded(const Limit& limit) {
        const framework::Answer answer = call("library_load_guide", R"({"libraryId":"lib1","guideId":"g1"})");
        const json::Value value = parsed(answer.body);
        return limit.step ? value["steps"][0] : value["guide"];
    }
};

TEST_F(LibraryLimitsTest, AtTheLimitADocumentLoadsBackEqualAndOnePastItNothingIsWritten) {
    for (const Limit& limit : kLimits) {
        SCOPED_TRACE(limit.field);
        json::Value document = parsed(limit.step ? kStep : kGuide);
        limit.set(document, limit.limit);
        expect_value(save(limit, document), "null");
        EXPECT_EQ(loaded(limit), parsed(json::to_json_compact(document)));

        json::Value past = parsed(limit.step ? kStep : kGuide);
        limit.set(past, limit.limit + 1);
        const auto before = tree_of(library_folder() / "guides");
        expect_error(save(limit, past), "invalidRequest",
                     "This change can't be saved because " + std::string(limit.fault) + ".");
        EXPECT_EQ(tree_of(library_folder() / "guides"), before);
    }
}

TEST_F(LibraryLimitsTest, TextsAreMeasuredInUtf16Units) {
    const Limit& title = kLimits[0];
    json::Value document = parsed(kGuide);
    std::string astral;
    for (int i = 0; i < 150; ++i) astral += "\xf0\x9f\x98\x80";
    put(document, "title", astral);
    expect_value(save(title, document), "null");
    put(document, "title", astral + "\xf0\x9f\x98\x80");
    expect_error(save(title, document), "invalidRequest",
                 "This change can't be saved because guide.json: the title is longer than 300 characters.");
}

}  // namespace
}  // namespace pavix::app
