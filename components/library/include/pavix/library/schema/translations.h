#pragma once
// Translated words of a guide or a step: the `translations` member, a map
// from language code to the translated members of that language.
//
// The library keeps the member as a free JSON value; it gets its shape only
// when a document is checked on its way into or out of a package. The check
// answers a normalised copy that replaces the document's own value: only the
// members of the document's table, rich-text members rewritten from their
// typed form, languages and members in key order.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "pavix/json/value.h"
#include "pavix/json/writer.h"

namespace pavix::library {

enum class TranslationFieldKind {
    text,           // a string
    text_or_null,   // a string or null
    rich_document,  // null, or a rich-text document whose root is a "doc"
};

struct TranslationFieldRule {
    std::string_view member;
    TranslationFieldKind kind;
    std::size_t limit;  // UTF-16 code units; unused for rich text
};

// GuideTranslation.
inline constexpr TranslationFieldRule kGuideTranslationFields[] = {
    {"title", TranslationFieldKind::text, 300},
    {"description", TranslationFieldKind::text, 5000},
    {"intro", TranslationFieldKind::rich_document, 0},
    {"outro", TranslationFieldKind::rich_document, 0},
};

// StepTranslation.
inline constexpr TranslationFieldRule kStepTranslationFields[] = {
    {"actionText", TranslationFieldKind::text, 2000},      {"notes", TranslationFieldKind::rich_document, 0},
    {"altText", TranslationFieldKind::text_or_null, 2000}, {"heading", TranslationFieldKind::text, 500},
    {"body", TranslationFieldKind::rich_document, 0},
};

// At most this many languages.
inline constexpr std::size_t kMaxTranslationLanguages = 64;

// The normalised translations, or the first fault as a phrase that reads
// after the document's label ("has words in more than 64 languages", "its de
// title is longer than 300 characters"). Languages are visited in key order
// and each language's members in table order.
[[nodiscard]] std::expected<json::Value, std::string> validate_translations(
    const json::Value& translations, std::span<const TranslationFieldRule> fields);

// Writes the member "translations" of the open object.
void serialize_translations_member(json::Writer& writer, const json::Value& translations);

}  // namespace pavix::library
