#include "pavix/library/schema/translations.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/json/write.h"
#include "support/schema_fixtures.h"

namespace pavix::library {
namespace {

using testing::parse;
using testing::repeat;

// `count` languages "aa", "ab", ... each holding `words`.
std::string languages(std::size_t count, std::string_view words = "{}") {
    std::string out = "{";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += fmt::format(R"("{}{}":{})", char('a' + i / 26), char('a' + i % 26), words);
    }
    return out + "}";
}

TEST(Translations, AnswersTheFirstFault) {
    struct Case {
        std::string json;
        std::span<const TranslationFieldRule> fields;
        std::optional<std::string> fault;  // none: passes
    };
    const std::span<const TranslationFieldRule> guide = kGuideTranslationFields;
    const std::span<const TranslationFieldRule> step = kStepTranslationFields;
    const Case cases[] = {
        {"[]", guide, "has translations that aren't a list of languages"},
        {R"("de")", guide, "has translations that aren't a list of languages"},
        {"5", step, "has translations that aren't a list of languages"},
        {"{}", guide, std::nullopt},
        {languages(64), guide, std::nullopt},
        {languages(65), guide, "has words in more than 64 languages"},
        {R"({"en_US":{}})", guide, "has translations under an invalid language code"},
        // The size test comes before any code is looked at.
        {languages(64).insert(1, R"("en_US":{},)"), guide, "has words in more than 64 languages"},
        {R"({"de":"Titel"})", guide, "has de words that aren't a list of texts"},
        // Upper-case letters sort first, so DE is visited before de.
        {R"({"de":5,"DE":5})", guide, "has DE words that aren't a list of texts"},
        {R"({"de":{"title":null}})", guide, "its de title has the wrong type"},
        {R"({"de":{"title":7}})", guide, "its de title has the wrong type"},
        {R"({"de":{"title":")" + repeat("a", 300) + R"("}})", guide, std::nullopt},
        {R"({"de":{"title":")" + repeat("a", 301) + R"("}})", guide, "its de title is longer than 300 characters"},
        {R"({"de":{"description":")" + repeat("a", 5001) + R"("}})", guide,
         "its de description is longer than 5000 characters"},
        {R"({"de":{"intro":null}})", guide, std::nullopt},
        {R"({"de":{"intro":"Hallo"}})", guide,
         R"(its de intro: invalid type: string "Hallo", expected struct RichNode)"},
        {R"({"de":{"outro":{"type":"paragraph"}}})", guide, "its de outro don't start with a document node"},
        {R"({"de":{"intro":{"type":"doc","content":[{"type":"doc"}]}}})", guide,
         "its de intro contain a nested document"},
        // Members are checked in table order: title before intro.
        {R"({"de":{"intro":5,"title":5}})", guide, "its de title has the wrong type"},
        {R"({"fr":{"altText":null}})", step, std::nullopt},
        {R"({"fr":{"altText":3}})", step, "its fr altText has the wrong type"},
        {R"({"fr":{"actionText":null}})", step, "its fr actionText has the wrong type"},
        {R"({"fr":{"heading":")" + repeat("a", 500) + R"("}})", step, std::nullopt},
        {R"({"fr":{"heading":")" + repeat("a", 501) + R"("}})", step, "its fr heading is longer than 500 characters"},
        {R"({"fr":{"notes":{"type":"text","text":"x"}}})", step, "its fr notes don't start with a document node"},
        {R"({"fr":{"body":{}}})", step, "its fr body: missing field `type`"},
        // Guide members mean nothing in a step, and the other way round.
        {R"({"fr":{"title":5}})", step, std::nullopt},
        {R"({"fr":{"altText":5}})", guide, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 80));
        testing::expect_outcome(validate_translations(parse(c.json), c.fields), c.fault);
    }
}

TEST(Translations, NormalisesToTheTableMembersWithRichTextRewritten) {
    const auto result = validate_translations(parse(R"({
        "fr": {"subtitle": "dropped", "altText": null, "actionText": "Cliquez",
               "notes": {"type": "doc", "id": 1, "content": [{"type": "paragraph", "attrs": {"kind": "Tip"}}]}},
        "de": {"subtitle": "only this"}
    })"),
                                              kStepTranslationFields);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(json::to_json_compact(*result),
              R"({"de":{},"fr":{"actionText":"Cliquez","altText":null,)"
              R"("notes":{"content":[{"attrs":{"kind":"note"},"type":"paragraph"}],"type":"doc"}}})");
}

TEST(Translations, WritesTheMemberWithItsKeysSorted) {
    std::string out;
    json::Writer writer(out);
    writer.begin_object();
    serialize_translations_member(writer, parse(R"({"fr":{"title":"T","description":"D"}})"));
    writer.end_object();
    EXPECT_EQ(out, R"({
  "translations": {
    "fr": {
      "description": "D",
      "title": "T"
    }
  }
})");
}

}  // namespace
}  // namespace pavix::library
