#include "pavix/library/guides/guide_save.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/schema/guide_document.h"
#include "pavix/library/schema/step_document.h"
#include "pavix/text/unicode.h"

namespace pavix::library {

namespace {

constexpr std::array<std::string_view, 18> kGuideMembers = {
    "id",       "title",    "description",  "intro",         "outro",     "brandProfileId", "tags",
    "owner",    "reviewBy", "createdAt",    "createdBy",     "updatedAt", "updatedBy",      "recordingSessionId",
    "language", "tone",     "translations", "formatVersion",
};

constexpr std::array<std::string_view, 27> kStepMembers = {
    "id",         "sortKey",    "kind",          "action",         "actionText", "textParts",    "showValue",
    "textEdited", "notes",      "altText",       "context",        "target",     "media",        "highlight",
    "crop",       "redactions", "notPersonal",   "annotations",    "block",      "code",         "capturedAt",
    "updatedAt",  "updatedBy",  "formatVersion", "reviewRequired", "naming",     "translations",
};

bool is_known(std::span<const std::string_view> known, std::string_view name) {
    return std::find(known.begin(), known.end(), name) != known.end();
}

LibraryError not_saved(std::string_view fault) {
    return LibraryError::invalid(fmt::format("This change can't be saved because {}.", fault));
}

}  // namespace

std::expected<void, LibraryError> check_format_version(const json::Value& document, std::string_view what) {
    switch (classify_format_version(document.find("formatVersion"))) {
        case FormatVersion::current:
            return {};
        case FormatVersion::newer:
            return std::unexpected(LibraryError::newer_format());
        case FormatVersion::invalid:
            break;
    }
    return std::unexpected(LibraryError::invalid(fmt::format("The {} has no valid formatVersion.", what)));
}

std::expected<json::Value, LibraryError> read_checked_document(const Path& file, std::string_view what,
                                                               FileSystem& fs) {
    json::Value document = PAVIX_TRY(read_json_file(file, fs));
    PAVIX_TRY(check_format_version(document, what));
    return document;
}

std::expected<void, LibraryError> check_guide_document(const json::Value& guide) {
    if (auto checked = parse_guide_document(guide); !checked) return std::unexpected(not_saved(checked.error()));
    return {};
}

std::expected<void, LibraryError> check_step_document(const json::Value& step) {
    if (auto checked = parse_step_document(step); !checked) return std::unexpected(not_saved(checked.error()));
    return {};
}

std::expected<json::Value, LibraryError> check_step_file(std::string_view file_name, std::string_view text) {
    const auto refused = [&](std::string_view why) {
        return std::unexpected(not_saved(fmt::format("the step file {} {}", file_name, why)));
    };
    const auto file_id = step_file_id(file_name);
    if (!file_id) return refused("isn't named by a valid step id");
    auto step = json::parse_json_value(text);
    if (!step) return refused(fmt::format("isn't valid JSON ({})", step.error().to_string()));
    auto checked = parse_step_document(*step);
    if (!checked) return refused(fmt::format("can't be used: {}", checked.error()));
    if (auto other = check_step_file_id(*file_id, checked->id)) return std::unexpected(not_saved(*other));
    return std::move(*step);
}

std::span<const std::string_view> known_guide_members() { return kGuideMembers; }
std::span<const std::string_view> known_step_members() { return kStepMembers; }

json::Value carry_over_unknown_fields(const Path& stored_file, const json::Value& value,
                                      std::span<const std::string_view> known_members, FileSystem& fs) {
    const auto stored = read_json_file(stored_file, fs);
    if (!stored) return value;
    return carry_over_unknown_members(*stored, value, known_members);
}

json::Value carry_over_unknown_members(const json::Value& stored, const json::Value& value,
                                       std::span<const std::string_view> known_members) {
    if (!stored.is_object() || !value.is_object()) return value;

    json::Object extras;
    for (const json::Member& member : *stored.as_object()) {
        if (is_known(known_members, member.key) || value.find(member.key) != nullptr) continue;
        // Too many already: no need to copy the rest.
        if (extras.size() == kMaxCarriedMembers) return value;
        extras.insert_or_assign(member.key, member.value);
    }
    if (extras.empty()) return value;
    std::string measured;
    json::write_json_value_compact(json::Value(extras), measured);
    if (measured.size() > kMaxCarriedBytes) return value;

    json::Value merged = value;
    for (json::Member& member : extras)
        merged.as_object()->insert_or_assign(std::move(member.key), std::move(member.value));
    return merged;
}

std::expected<void, LibraryError> save_guide_json(const Path& library_root, std::string_view guide_id,
                                                  const json::Value& guide, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    if (!guide.is_object() || guide["id"].as_str() != guide_id) {
        return std::unexpected(LibraryError::invalid("The guide's id doesn't match the guide being saved."));
    }
    PAVIX_TRY(check_format_version(guide, "guide"));
    PAVIX_TRY(check_guide_document(guide));
    const Path file = folder / "guide.json";
    const std::string text = PAVIX_TRY(guide_document_text(carry_over_unknown_fields(file, guide, kGuideMembers, fs)));
    PAVIX_TRY(write_file_atomically(file, bytes_of(text), fs));
    return {};
}

std::expected<void, LibraryError> save_step_json(const Path& library_root, std::string_view guide_id,
                                                 const json::Value& step, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const auto step_id = step["id"].as_str();
    if (!step.is_object() || !step_id || !is_valid_id(*step_id)) {
        return std::unexpected(LibraryError::invalid_id("step"));
    }
    PAVIX_TRY(check_format_version(step, "step"));
    PAVIX_TRY(check_step_document(step));
    const Path steps = folder / "steps";
    const Path file = steps / fmt::format("{}.json", *step_id);
    const std::string text = PAVIX_TRY(guide_document_text(carry_over_unknown_fields(file, step, kStepMembers, fs)));
    PAVIX_TRY(fs.create_folder_all(steps));
    PAVIX_TRY(write_file_atomically(file, bytes_of(text), fs));
    return {};
}

std::expected<std::string, LibraryError> validate_guide_title(std::string_view title) {
    const std::string_view trimmed = text::trim_white_space(title);
    if (!base::fits_utf16_units(trimmed, kMaxGuideTitleUnits)) {
        return std::unexpected(
            LibraryError::invalid(fmt::format("Enter a title of up to {} characters.", kMaxGuideTitleUnits)));
    }
    if (trimmed.empty()) return std::string(kUntitledGuide);
    return std::string(trimmed);
}

}  // namespace pavix::library
