#include "pavix/library/schema/guide_document.h"

#include "pavix/library/schema/field_checks.h"
#include "pavix/library/schema/translations.h"
#include "schema/pretty_document.h"

namespace pavix::library {

namespace {

constexpr std::size_t kMaxTags = 50;

// A tone word from another version of the page reads as no tone rather than
// refusing the guide; only a value that is no text at all is a fault.
json::Read<std::optional<Tone>> read_tone(const json::Value& value) {
    if (value.is_null()) return std::nullopt;
    const std::string* word = value.as_string();
    if (!word) return std::unexpected(json::invalid_type(value, "a string"));
    return json_vocabulary(std::type_identity<Tone>{}).find(*word);
}

// The checks after reading, in their order; the first fault is the answer.
std::optional<std::string> check_guide(GuideV1& guide) {
    if (guide.translations) {
        auto normalised = validate_translations(*guide.translations, kGuideTranslationFields);
        if (!normalised) return guide_translations_message(normalised.error());
        guide.translations = std::move(*normalised);
    }
    if (!is_valid_id(guide.id)) return std::string(kGuideHasInvalidId);
    if (auto fault = check_text_length("the title", guide.title, kMaxGuideTitleUnits))
        return guide_file_message(*fault);
    if (auto fault = check_text_length("the description", guide.description, 5000)) return guide_file_message(*fault);
    if (guide.tags.size() > kMaxTags) return guide_file_message("it has more than 50 tags");
    for (const std::string& tag : guide.tags) {
        if (auto fault = check_text_length("a tag", tag, 60)) return guide_file_message(*fault);
    }
    if (auto fault = check_text_length("the owner", guide.owner, 200)) return guide_file_message(*fault);
    if (auto fault = check_text_length("createdBy", guide.created_by, 200)) return guide_file_message(*fault);
    if (auto fault = check_text_length("updatedBy", guide.updated_by, 200)) return guide_file_message(*fault);
    if (guide.recording_session_id && !is_valid_id(*guide.recording_session_id))
        return guide_file_message("it has an invalid recording id");
    if (guide.language && !is_valid_language_code(*guide.language))
        return guide_file_message("it has an invalid language");
    if (guide.intro) {
        if (auto fault = validate_rich_doc(*guide.intro)) return guide_rich_text_message("intro", *fault);
    }
    if (guide.outro) {
        if (auto fault = validate_rich_doc(*guide.outro)) return guide_rich_text_message("outro", *fault);
    }
    return std::nullopt;
}

}  // namespace

const json::Vocabulary<Tone>& json_vocabulary(std::type_identity<Tone>) {
    static const json::Vocabulary<Tone> words{
        {"casual", Tone::casual},
        {"plain", Tone::plain},
        {"formal", Tone::formal},
    };
    return words;
}

const json::Record<GuideV1>& json_record(std::type_identity<GuideV1>) {
    using json::Output;
    using json::Presence;
    // The last four optional members may be left off the end of the array
    // form; formatVersion after them may not.
    static const json::Record<GuideV1> record(
        "GuideV1",
        {
            json::member("id", &GuideV1::id),
            json::member("title", &GuideV1::title),
            json::member("description", &GuideV1::description),
            json::member("intro", &GuideV1::intro),
            json::member("outro", &GuideV1::outro),
            json::member("brandProfileId", &GuideV1::brand_profile_id),
            json::member("tags", &GuideV1::tags),
            json::member("owner", &GuideV1::owner),
            json::member("reviewBy", &GuideV1::review_by),
            json::member("createdAt", &GuideV1::created_at),
            json::member("createdBy", &GuideV1::created_by),
            json::member("updatedAt", &GuideV1::updated_at),
            json::member("updatedBy", &GuideV1::updated_by),
            json::member("recordingSessionId", &GuideV1::recording_session_id,
                         {.presence = Presence::defaulted, .output = Output::omit_when_absent}),
            json::member("language", &GuideV1::language,
                         {.presence = Presence::defaulted, .output = Output::omit_when_absent}),
            json::member("tone", &GuideV1::tone,
                         {.presence = Presence::defaulted, .output = Output::omit_when_absent, .read = &read_tone}),
            json::member("translations", &GuideV1::translations,
                         {.presence = Presence::defaulted, .output = Output::omit_when_absent}),
            json::member("formatVersion", &GuideV1::format_version),
        });
    return record;
}

json::Read<GuideV1> read_guide_v1(const json::Value& value) { return json::read_value<GuideV1>(value); }

std::expected<GuideV1, std::string> parse_guide_document(json::Value value) {
    auto guide = read_guide_v1(value);
    if (!guide) return std::unexpected(guide_file_message(guide.error().message));
    if (auto fault = check_guide(*guide)) return std::unexpected(std::move(*fault));
    return std::move(*guide);
}

std::string write_guide_document(const GuideV1& guide) { return write_pretty_document(guide); }

}  // namespace pavix::library
