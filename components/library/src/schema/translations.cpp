#include "pavix/library/schema/translations.h"

#include <fmt/format.h>

#include "pavix/library/schema/field_checks.h"
#include "pavix/library/schema/rich_text.h"

namespace pavix::library {

namespace {

// The accepted value of one translated member, or its fault.
std::expected<json::Value, std::string> check_member(const TranslationFieldRule& rule, const std::string& label,
                                                     const json::Value& value) {
    const bool text_kind = rule.kind != TranslationFieldKind::rich_document;
    if (value.is_null() && rule.kind != TranslationFieldKind::text) return json::Value();
    if (text_kind) {
        const std::string* text = value.as_string();
        if (!text) return std::unexpected(wrong_type_message(label));
        if (auto fault = check_text_length(label, *text, rule.limit)) return std::unexpected(std::move(*fault));
        return value;
    }
    auto node = read_rich_node(value);
    if (!node) return std::unexpected(reader_message(label, node.error().message));
    if (auto fault = validate_rich_doc(*node)) return std::unexpected(label_phrase(label, *fault));
    return rich_node_to_json_value(*node);
}

}  // namespace

std::expected<json::Value, std::string> validate_translations(const json::Value& translations,
                                                              std::span<const TranslationFieldRule> fields) {
    const json::Object* languages = translations.as_object();
    if (!languages) return std::unexpected(std::string("has translations that aren't a list of languages"));
    if (languages->size() > kMaxTranslationLanguages)
        return std::unexpected(fmt::format("has words in more than {} languages", kMaxTranslationLanguages));

    json::Object result;
    for (const json::Member& language : *languages) {
        if (!is_valid_language_code(language.key))
            return std::unexpected(std::string("has translations under an invalid language code"));
        const json::Object* words = language.value.as_object();
        if (!words) return std::unexpected(fmt::format("has {} words that aren't a list of texts", language.key));
        json::Object kept;
        for (const TranslationFieldRule& rule : fields) {
            const json::Value* value = words->find(rule.member);
            if (!value) continue;
            auto accepted = check_member(rule, translated_label(language.key, rule.member), *value);
            if (!accepted) return std::unexpected(std::move(accepted).error());
            kept.insert_or_assign(std::string(rule.member), std::move(*accepted));
        }
        result.insert_or_assign(language.key, std::move(kept));
    }
    return json::Value(std::move(result));
}

void serialize_translations_member(json::Writer& writer, const json::Value& translations) {
    writer.key("translations").value(translations);
}

}  // namespace pavix::library
