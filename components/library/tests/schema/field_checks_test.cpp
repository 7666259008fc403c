#include "pavix/library/schema/field_checks.h"

#include <gtest/gtest.h>

namespace pavix::library {
namespace {

TEST(IsValidId, AcceptsOneTo128AsciiLettersDigitsDashesAndUnderscores) {
    static_assert(is_valid_id("A-_9z"));
    const std::string max(128, 'a');
    const std::string over(129, 'a');
    struct Case {
        std::string_view id;
        bool valid;
    };
    const Case cases[] = {
        {"A-_9z", true},
        {max, true},
        {"0", true},
        {"", false},
        {over, false},
        {"a.b", false},
        {".", false},
        {"a b", false},
        {"a/b", false},
        {"\xc3\xa9", false},
        {"caf\xc3\xa9", false},
        {"a\\b", false},
        {std::string_view("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(is_valid_id(c.id), c.valid);
    }
}

TEST(CheckTextLength, CountsUtf16CodeUnits) {
    auto repeat = [](std::string_view unit, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += unit;
        return out;
    };
    const std::string_view euro = "\xe2\x82\xac";        // U+20AC: 3 bytes, 1 unit
    const std::string_view astral = "\xf0\x9f\x98\x80";  // U+1F600: 4 bytes, 2 units
    struct Case {
        std::string text;
        bool passes;
    };
    const Case cases[] = {
        {repeat(euro, 300), true}, {repeat(astral, 150), true}, {repeat(astral, 151), false},
        {repeat("a", 300), true},  {repeat("a", 301), false},   {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        const auto message = check_text_length("the title", c.text, 300);
        if (c.passes) {
            EXPECT_FALSE(message.has_value());
        } else {
            EXPECT_EQ(message, "the title is longer than 300 characters");
        }
    }
    EXPECT_EQ(check_text_length("its action", repeat("a", 5001), 5000), "its action is longer than 5000 characters");
}

TEST(IsValidLanguageCode, FollowsTheTagPattern) {
    for (std::string_view code : {"en", "EN", "deu", "en-US", "EN-us", "zh-Hant-TW", "de-1996", "sr-Latn-RS"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(is_valid_language_code(code));
    }
    for (std::string_view code : {"", "e", "engl", "en-", "-en", "en--US", "en-a", "en_US", "12", "e1",
                                  "en-US-POSIX-x1", "en-abcdefghi", "en-U$", "\xc3\xa9n"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(is_valid_language_code(code));
    }
}

TEST(FieldMessages, ComposeTheDocumentedForms) {
    const std::string step = step_label("s1");
    struct Case {
        std::string composed;
        std::string_view expected;
    };
    const Case cases[] = {
        {label_phrase(step, longer_than_message("its action", 40)), "step s1 its action is longer than 40 characters"},
        {label_phrase(step, "has an invalid sort key"), "step s1 has an invalid sort key"},
        {label_phrase(step, longer_than_message(translated_label("fr", "actionText"), 2000)),
         "step s1 its fr actionText is longer than 2000 characters"},
        {guide_file_message(longer_than_message("the title", 300)),
         "guide.json: the title is longer than 300 characters"},
        {guide_translations_message(longer_than_message(translated_label("de", "title"), 300)),
         "guide.json its de title is longer than 300 characters"},
        {guide_rich_text_message("intro", "don't start with a document node"),
         "the guide intro don't start with a document node"},
        {export_refusal_message(label_phrase(step, "has more than 500 blurred areas")),
         "This guide can't be exported because step s1 has more than 500 blurred areas."},
        {wrong_type_message(translated_label("de", "notes")), "its de notes has the wrong type"},
        {reader_message(translated_label("de", "notes"), "missing field `type`"), "its de notes: missing field `type`"},
        {step_notes_message(step, "has an empty link"), "step s1 notes has an empty link"},
        {step_text_message(step, "has an empty link"), "step s1 text has an empty link"},
        {invalid_image_message(step), "step s1 names an invalid image"},
        {step_file_message(kNoValidFormatVersion), "a step: it has no valid formatVersion"},
        {manifest_message("missing field `formatVersion`"), "zuvpavix.json: missing field `formatVersion`"},
        {std::string(kStepHasInvalidId), "a step has an invalid id"},
        {std::string(kGuideHasInvalidId), "guide.json has an invalid id"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.composed, c.expected);
}

}  // namespace
}  // namespace pavix::library
