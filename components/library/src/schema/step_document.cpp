#include "pavix/library/schema/step_document.h"

#include <fmt/format.h>

#include "pavix/json/write.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/schema/translations.h"
#include "schema/pretty_document.h"

namespace pavix::library {

namespace {

constexpr std::size_t kMaxSortKey = 200;
constexpr std::size_t kMaxRedactions = 500;
constexpr std::size_t kMaxNotPersonal = 200;
constexpr std::size_t kMaxNotifications = 50;
constexpr std::size_t kMaxAnnotations = 200;
constexpr std::size_t kMaxTargetBytes = 65'536;

bool is_valid_sort_key(std::string_view key) {
    if (key.empty() || key.size() > kMaxSortKey) return false;
    for (const char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// The length checks of the step's texts, in the order they are made.
std::optional<std::string> check_text_lengths(const StepV1& step) {
    struct Limit {
        std::string_view label;
        const std::string* text;
        std::size_t limit;
    };
    const auto optional_text = [](const std::optional<std::string>& text) { return text ? &*text : nullptr; };
    const Limit limits[] = {
        {"its action", &step.action, 40},
        {"its wording", &step.action_text, 2000},
        {"its verb", &step.text_parts.verb, 200},
        {"its target name", &step.text_parts.target, 2000},
        {"its control type", &step.text_parts.kind, 200},
        {"its typed value", optional_text(step.text_parts.value), 2000},
        {"its alt text", optional_text(step.alt_text), 2000},
        {"its app name", optional_text(step.context.app), 260},
        {"its window title", &step.context.window_title, 2000},
        {"updatedBy", &step.updated_by, 200},
    };
    for (const Limit& l : limits) {
        if (!l.text) continue;
        if (auto fault = check_text_length(l.label, *l.text, l.limit)) return fault;
    }
    return std::nullopt;
}

// The phrase of the first failing check after the id, to follow the label.
std::optional<std::string> step_fault(StepV1& step) {
    if (step.translations) {
        auto normalised = validate_translations(*step.translations, kStepTranslationFields);
        if (!normalised) return std::move(normalised).error();
        step.translations = std::move(*normalised);
    }
    if (!is_valid_sort_key(step.sort_key)) return std::string("has an invalid sort key");
    if (auto fault = check_text_lengths(step)) return fault;
    if (step.redactions.size() > kMaxRedactions) return fmt::format("has more than {} blurred areas", kMaxRedactions);
    if (step.not_personal.size() > kMaxNotPersonal)
        return fmt::format("has more than {} areas marked not personal", kMaxNotPersonal);
    if (step.media && step.media->notifications.size() > kMaxNotifications)
        return fmt::format("has more than {} notification areas", kMaxNotifications);
    if (step.annotations.size() > kMaxAnnotations) return fmt::format("has more than {} annotations", kMaxAnnotations);
    for (const Annotation& a : step.annotations) {
        const auto* label = std::get_if<annotation::Label>(&a);
        if (!label) continue;
        if (auto fault = check_text_length("a label", label->text, 500)) return fault;
    }
    if (step.block) {
        if (auto fault = check_text_length("its heading", step.block->heading, 500)) return fault;
    }
    if (step.code) {
        if (auto fault = check_text_length("its code", step.code->text, 20000)) return fault;
        if (step.code->output) {
            if (auto fault = check_text_length("its command output", *step.code->output, 16384)) return fault;
        }
    }
    return std::nullopt;
}

// The checks that compose their own message around the label.
std::optional<std::string> step_message(StepV1& step) {
    const std::string label = step_label(step.id);
    if (auto phrase = step_fault(step)) return label_phrase(label, *phrase);
    if (json::to_json_compact(step.target).size() > kMaxTargetBytes)
        return fmt::format("{} has more than 64 KB of captured element details", label);
    if (step.media && step.media->id && !is_valid_id(*step.media->id)) return invalid_image_message(label);
    if (step.notes) {
        if (auto fault = validate_rich_doc(*step.notes)) return step_notes_message(label, *fault);
    }
    if (step.block && step.block->body) {
        if (auto fault = validate_rich_doc(*step.block->body)) return step_text_message(label, *fault);
    }
    return std::nullopt;
}

}  // namespace

const json::Vocabulary<StepKind>& json_vocabulary(std::type_identity<StepKind>) {
    static const json::Vocabulary<StepKind> words{{"interaction", StepKind::interaction}, {"block", StepKind::block}};
    return words;
}

const json::Record<StepV1>& json_record(std::type_identity<StepV1>) {
    using json::Output;
    using json::Presence;
    // `defaulted` members may be missing from an object and from the end of
    // the array form; the array form needs every other member, null included.
    static const json::Record<StepV1> record(
        "StepV1",
        {
            json::member("id", &StepV1::id),
            json::member("sortKey", &StepV1::sort_key),
            json::member("kind", &StepV1::kind),
            json::member("action", &StepV1::action),
            json::member("actionText", &StepV1::action_text),
            json::member("textParts", &StepV1::text_parts),
            json::member("showValue", &StepV1::show_value),
            json::member("textEdited", &StepV1::text_edited),
            json::member("notes", &StepV1::notes),
            json::member("altText", &StepV1::alt_text),
            json::member("context", &StepV1::context),
            json::member("target", &StepV1::target, {.presence = Presence::defaulted}),
            json::member("media", &StepV1::media),
            json::member("highlight", &StepV1::highlight),
            json::member("crop", &StepV1::crop),
            json::member("redactions", &StepV1::redactions, {.presence = Presence::defaulted}),
            json::member("notPersonal", &StepV1::not_personal,
                         {.presence = Presence::defaulted, .output = Output::omit_when_empty}),
            json::member("annotations", &StepV1::annotations, {.presence = Presence::defaulted}),
            json::member("block", &StepV1::block),
            json::member("code", &StepV1::code, {.presence = Presence::defaulted, .output = Output::omit_when_absent}),
            json::member("capturedAt", &StepV1::captured_at),
            json::member("updatedAt", &StepV1::updated_at),
            json::member("updatedBy", &StepV1::updated_by),
            json::member("formatVersion", &StepV1::format_version),
            json::member("reviewRequired", &StepV1::review_required,
                         {.presence = Presence::defaulted, .output = Output::omit_when_absent}),
            json::member("naming", &StepV1::naming,
                         {.presence = Presence::defaulted, .output = Output::omit_when_absent, .read = &read_naming}),
            json::member("translations", &StepV1::translations,
                         {.presence = Presence::defaulted, .output = Output::omit_when_absent}),
        });
    return record;
}

json::Read<StepV1> read_step_v1(const json::Value& value) { return json::read_value<StepV1>(value); }

std::expected<StepV1, std::string> parse_step_document(json::Value value) {
    auto step = read_step_v1(value);
    if (!step) return std::unexpected(step_file_message(step.error().message));
    if (!is_valid_id(step->id)) return std::unexpected(std::string(kStepHasInvalidId));
    if (auto message = step_message(*step)) return std::unexpected(std::move(*message));
    return std::move(*step);
}

std::string write_step_document(const StepV1& step) { return write_pretty_document(step); }

}  // namespace pavix::library
