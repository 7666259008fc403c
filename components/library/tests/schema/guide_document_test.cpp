#include "pavix/library/schema/guide_document.h"

#include <gtest/gtest.h>

#include "pavix/json/write.h"
#include "support/schema_fixtures.h"

namespace pavix::library {
namespace {

using testing::as_json_string;
using testing::list_of;
using testing::parse;
using testing::repeat;

constexpr std::string_view kMinimalGuide = R"({
    "id": "g1", "title": "Install the printer", "description": "", "tags": [], "owner": "Ada",
    "createdAt": "2024-03-01T09:00:00.000Z", "createdBy": "Ada",
    "updatedAt": "2024-03-02T10:30:00.000Z", "updatedBy": "Grace", "formatVersion": 1})";

// A change to the minimal guide: the member's new value as JSON text, or
// nothing to remove it.
struct GuideChange {
    std::string_view key;
    std::optional<std::string> json;
};

json::Value guide_with(std::initializer_list<GuideChange> changes) {
    json::Value guide = parse(kMinimalGuide);
    for (const GuideChange& change : changes) {
        if (change.json) {
            guide.as_object()->insert_or_assign(std::string(change.key), parse(*change.json));
        } else {
            guide.as_object()->erase(change.key);
        }
    }
    return guide;
}

std::string tags(std::size_t count, std::size_t length) {
    return "[" + list_of(as_json_string(repeat("t", length)), count) + "]";
}

TEST(GuideDocument, ChecksInOrderWithExactMessages) {
    struct Case {
        std::string name;
        json::Value guide;
        std::optional<std::string> message;  // none: passes
    };
    const Case cases[] = {
        {"minimal guide", guide_with({}), std::nullopt},
        {"no createdBy", guide_with({{"createdBy", {}}}), "guide.json: missing field `createdBy`"},
        {"no formatVersion", guide_with({{"formatVersion", {}}}), "guide.json: missing field `formatVersion`"},
        {"id sorts before title", guide_with({{"title", "5"}, {"id", "7"}}),
         "guide.json: invalid type: integer `7`, expected a string"},
        {"wrong type before missing", guide_with({{"id", {}}, {"title", "5"}}),
         "guide.json: invalid type: integer `5`, expected a string"},
        {"formatVersion 0", guide_with({{"formatVersion", "0"}}), std::nullopt},
        {"formatVersion 7", guide_with({{"formatVersion", "7"}}), std::nullopt},
        {"formatVersion -1", guide_with({{"formatVersion", "-1"}}),
         "guide.json: invalid value: integer `-1`, expected u32"},
        {"formatVersion 2^32", guide_with({{"formatVersion", "4294967296"}}),
         "guide.json: invalid value: integer `4294967296`, expected u32"},
        {"formatVersion 1.0", guide_with({{"formatVersion", "1.0"}}),
         "guide.json: invalid type: floating point `1.0`, expected u32"},
        {"formatVersion as text", guide_with({{"formatVersion", R"("1")"}}),
         R"(guide.json: invalid type: string "1", expected u32)"},
        {"tone as number", guide_with({{"tone", "3"}}), "guide.json: invalid type: integer `3`, expected a string"},
        {"tags as text", guide_with({{"tags", R"("a")"}}),
         R"(guide.json: invalid type: string "a", expected a sequence)"},
        {"intro heading level 300", guide_with({{"intro", R"({"type":"heading","attrs":{"level":300}})"}}),
         "guide.json: invalid value: integer `300`, expected u8"},
        {"translations as a list before a bad id", guide_with({{"translations", "[]"}, {"id", R"("a.b")"}}),
         "guide.json has translations that aren't a list of languages"},
        {"translated title too long", guide_with({{"translations", R"({"de":{"title":")" + repeat("a", 301) + "\"}}"}}),
         "guide.json its de title is longer than 300 characters"},
        {"id of 128 letters", guide_with({{"id", as_json_string(repeat("a", 128))}}), std::nullopt},
        {"id of 129 letters", guide_with({{"id", as_json_string(repeat("a", 129))}}), "guide.json has an invalid id"},
        {"empty id", guide_with({{"id", R"("")"}}), "guide.json has an invalid id"},
        {"id with a point", guide_with({{"id", R"("a.b")"}}), "guide.json has an invalid id"},
        {"title of 301", guide_with({{"title", as_json_string(repeat("a", 301))}, {"tags", tags(51, 1)}}),
         "guide.json: the title is longer than 300 characters"},
        {"description of 5001", guide_with({{"description", as_json_string(repeat("a", 5001))}}),
         "guide.json: the description is longer than 5000 characters"},
        {"50 tags of 60", guide_with({{"tags", tags(50, 60)}}), std::nullopt},
        {"51 tags, one too long", guide_with({{"tags", tags(51, 61)}}), "guide.json: it has more than 50 tags"},
        {"tag of 61", guide_with({{"tags", tags(1, 61)}}), "guide.json: a tag is longer than 60 characters"},
        {"owner of 201", guide_with({{"owner", as_json_string(repeat("a", 201))}}),
         "guide.json: the owner is longer than 200 characters"},
        {"createdBy of 201", guide_with({{"createdBy", as_json_string(repeat("a", 201))}}),
         "guide.json: createdBy is longer than 200 characters"},
        {"updatedBy before recording id",
         guide_with({{"updatedBy", as_json_string(repeat("a", 201))}, {"recordingSessionId", R"("")"}}),
         "guide.json: updatedBy is longer than 200 characters"},
        {"empty recording id", guide_with({{"recordingSessionId", R"("")"}}),
         "guide.json: it has an invalid recording id"},
        {"null recording id", guide_with({{"recordingSessionId", "null"}}), std::nullopt},
        {"language en-GB", guide_with({{"language", R"("en-GB")"}}), std::nullopt},
        {"language en_GB", guide_with({{"language", R"("en_GB")"}}), "guide.json: it has an invalid language"},
        {"intro of a paragraph",
         guide_with({{"intro", R"({"type":"paragraph"})"}, {"outro", R"({"type":"doc","content":[{"type":"doc"}]})"}}),
         "the guide intro don't start with a document node"},
        {"outro with a nested document",
         guide_with({{"intro", R"({"type":"doc"})"}, {"outro", R"({"type":"doc","content":[{"type":"doc"}]})"}}),
         "the guide outro contain a nested document"},
        {"a member outside the record", guide_with({{"notes", "[1,2]"}}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::expect_outcome(parse_guide_document(c.guide), c.message);
    }
}

TEST(GuideDocument, RefusesAValueThatIsNoRecord) {
    const auto guide = parse_guide_document(json::Value("x"));
    ASSERT_FALSE(guide.has_value());
    EXPECT_EQ(guide.error(), R"(guide.json: invalid type: string "x", expected struct GuideV1)");
}

TEST(GuideDocument, ReadsTheArrayForm) {
    const GuideV1 expected = *parse_guide_document(guide_with({}));
    const std::string first13 = R"("g1","Install the printer","",null,null,null,[],"Ada",null,)"
                                R"("2024-03-01T09:00:00.000Z","Ada","2024-03-02T10:30:00.000Z","Grace")";
    const auto full = parse_guide_document(parse("[" + first13 + ",null,null,null,null,1]"));
    ASSERT_TRUE(full.has_value()) << full.error();
    EXPECT_EQ(*full, expected);

    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {R"(["g1","Install",""])", "guide.json: invalid length 3, expected struct GuideV1 with 18 elements"},
        {"[" + first13 + "]", "guide.json: invalid length 17, expected struct GuideV1 with 18 elements"},
        {"[" + first13 + R"(,"rec1","de")" + "]",
         "guide.json: invalid length 17, expected struct GuideV1 with 18 elements"},
        {"[" + first13 + ",null,null,null,null,1,null]",
         "guide.json: invalid length 19, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto guide = parse_guide_document(parse(c.json));
        ASSERT_FALSE(guide.has_value());
        EXPECT_EQ(guide.error(), c.message);
    }
}

TEST(GuideDocument, KeepsOnlyTheThreeTones) {
    struct Case {
        std::string_view tone;
        std::optional<Tone> read;
    };
    const Case cases[] = {
        {R"("formal")", Tone::formal},  {R"("casual")", Tone::casual}, {R"("Formal")", std::nullopt},
        {R"("neutral")", std::nullopt}, {R"("")", std::nullopt},       {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tone);
        const auto guide = parse_guide_document(guide_with({{"tone", std::string(c.tone)}}));
        ASSERT_TRUE(guide.has_value()) << guide.error();
        EXPECT_EQ(guide->tone, c.read);
        EXPECT_EQ(write_guide_document(*guide).find("\"tone\"") != std::string::npos, c.read.has_value());
    }
}

TEST(GuideDocument, WritesAbsentMembersAsNullOrLeavesThemOut) {
    const auto guide = parse_guide_document(guide_with({{"translations", "null"}, {"tone", R"("loud")"}}));
    ASSERT_TRUE(guide.has_value()) << guide.error();
    EXPECT_EQ(write_guide_document(*guide), R"({
  "id": "g1",
  "title": "Install the printer",
  "description": "",
  "intro": null,
  "outro": null,
  "brandProfileId": null,
  "tags": [],
  "owner": "Ada",
  "reviewBy": null,
  "createdAt": "2024-03-01T09:00:00.000Z",
  "createdBy": "Ada",
  "updatedAt": "2024-03-02T10:30:00.000Z",
  "updatedBy": "Grace",
  "formatVersion": 1
})");
}

// Every member in use, out of order, with members outside the record and
// translations to normalise; written back in member order.
TEST(GuideDocument, RoundTripsAFullGuide) {
    testing::expect_golden_round_trip("schema/guide_full.json", "schema/guide_full.written.json", parse_guide_document,
                                      write_guide_document);
}

}  // namespace
}  // namespace pavix::library
