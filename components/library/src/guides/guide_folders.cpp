#include "pavix/library/guides/guide_folders.h"

#include <utility>

#include "pavix/base/try.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/guides/bin.h"
#include "pavix/library/guides/guide_save.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/new_guide.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/timestamp.h"
#include "pavix/library/util/unique_suffix.h"
#include "util/same_folder.h"

namespace pavix::library {

namespace {

// What comes along besides guide.json, the steps and the pictures.
enum class Extras { none, history };

// Renames a complete staging folder to its final name, refusing (GuideExists)
// when something is there already or appears before the rename.
std::expected<void, LibraryError> place_guide(const Path& staging, const Path& final_path, FileSystem& fs) {
    if (fs.symlink_metadata(final_path)) return std::unexpected(LibraryError::guide_exists());
    if (auto placed = rename_into_place(staging, final_path, fs); !placed) {
        if (placed.error().kind() == IoErrorKind::already_exists) return std::unexpected(LibraryError::guide_exists());
        return std::unexpected(LibraryError(placed.error()));
    }
    return {};
}

// A side file of the guide folder, copied when it is there.
std::expected<void, IoError> copy_if_present(const Path& from, const Path& to, FileSystem& fs) {
    auto copied = fs.copy_file(from, to);
    if (!copied && copied.error().kind() != IoErrorKind::not_found) return copied;
    return {};
}

// What a command still has to do once its guide is in place, and who does it.
struct StepAfterCommit {
    AfterCommit step;
    LockOwner writer;
};

std::expected<void, LibraryError> fill_and_place(const Path& source_folder, const Path& staging,
                                                 const json::Value& document, const Path& final_path, Extras extras,
                                                 const std::optional<StepAfterCommit>& after_commit, FileSystem& fs) {
    PAVIX_TRY(fs.create_folder_all(staging));
    PAVIX_TRY(write_json_new_file(staging / "guide.json", document, fs));
    PAVIX_TRY(copy_folder_files(source_folder / "steps", staging / "steps", ".json", fs));
    PAVIX_TRY(copy_folder_files(source_folder / "media", staging / "media", ".webp", fs));
    if (extras == Extras::history) {
        PAVIX_TRY(copy_folder_recursive(source_folder / "versions", staging / "versions", fs));
        PAVIX_TRY(copy_folder_recursive(source_folder / "comments", staging / "comments", fs));
        PAVIX_TRY(copy_if_present(source_folder / "password-lock.json", staging / "password-lock.json", fs));
        PAVIX_TRY(copy_if_present(source_folder / "history.json", staging / "history.json", fs));
    }
    if (after_commit) PAVIX_TRY(write_after_commit(staging, after_commit->step, after_commit->writer, fs));
    return place_guide(staging, final_path, fs);
}

// Builds the guide under `new_id` in the target library through a staging
// folder, which is removed again after a failure.
std::expected<void, LibraryError> stage_guide(const Path& source_folder, const Path& target_root,
                                              const std::string& new_id, const json::Value& document, Extras extras,
                                              const std::optional<StepAfterCommit>& after_commit, FileSystem& fs) {
    const Path guides = guides_folder(target_root);
    PAVIX_TRY(fs.create_folder_all(guides));
    const Path staging = guide_staging_folder(target_root, new_id);
    auto placed = fill_and_place(source_folder, staging, document, guides / new_id, extras, after_commit, fs);
    if (!placed) (void)fs.remove_folder_all(staging);
    return placed;
}

// The source's guide.json, when this version may copy it.
std::expected<json::Value, LibraryError> read_copyable_document(const Path& source_folder, FileSystem& fs) {
    return read_checked_document(source_folder / "guide.json", "guide", fs);
}

bool same_library_root(const Path& a, const Path& b, FileSystem& fs) {
    if (const auto same = same_resolved_folder(a, b, fs)) return *same;
    return same_path_components(a, b);
}

}  // namespace

bool guide_id_free(const Path& library_root, std::string_view guide_id, FileSystem& fs) {
    return !fs.metadata(guides_folder(library_root) / std::string(guide_id));
}

std::expected<void, IoError> create_folder_all(const Path& folder, FileSystem& fs) {
    return fs.create_folder_all(folder);
}

std::expected<void, LibraryError> write_guide_parts(const GuideParts& parts, FileSystem& fs) {
    PAVIX_TRY(fs.create_folder_all(parts.staging / "steps"));
    PAVIX_TRY(fs.create_folder_all(parts.staging / "media"));
    PAVIX_TRY(write_json_new_file(parts.staging / "guide.json", parts.guide, fs));
    for (const json::Value& step : parts.steps) {
        // The caller has checked the ids; they still name files, so they
        // must never lead out of the folder.
        const std::string* id = step["id"].as_string();
        if (id == nullptr || !is_valid_id(*id)) return std::unexpected(LibraryError::invalid_id("step"));
        PAVIX_TRY(write_json_new_file(parts.staging / "steps" / (*id + ".json"), step, fs));
    }
    if (parts.media_folder) PAVIX_TRY(copy_folder_files(*parts.media_folder, parts.staging / "media", ".webp", fs));
    for (const MediaPart& part : parts.media) {
        if (!is_valid_id(part.media_id)) return std::unexpected(LibraryError::invalid_id("image"));
        const Path media = parts.staging / "media";
        PAVIX_TRY(fs.copy_file(part.picture, media / (part.media_id + ".webp")));
        if (part.thumbnail) (void)fs.copy_file(*part.thumbnail, media / (part.media_id + ".thumb.webp"));
    }
    if (parts.after_commit) PAVIX_TRY(write_after_commit(parts.staging, *parts.after_commit, parts.writer, fs));
    return place_guide(parts.staging, guides_folder(parts.library_root) / parts.guide_id, fs);
}

std::expected<void, IoError> copy_folder_recursive(const Path& source, const Path& destination, FileSystem& fs) {
    // An explicit list of folders still to copy instead of recursion, so a
    // deep tree cannot exhaust the stack.
    std::vector<std::pair<Path, Path>> pending{{source, destination}};
    while (!pending.empty()) {
        auto [from, to] = std::move(pending.back());
        pending.pop_back();
        auto listing = fs.list_folder(from);
        if (!listing) {
            if (listing.error().kind() == IoErrorKind::not_found) continue;
            return std::unexpected(listing.error());
        }
        PAVIX_TRY(fs.create_folder_all(to));
        for (const auto& entry : *listing) {
            if (!entry) return std::unexpected(entry.error());
            if (entry->name.ends_with(".tmp")) continue;
            if (entry->kind == FileKind::folder) {
                pending.emplace_back(from / entry->name, to / entry->name);
            } else if (entry->kind == FileKind::file) {
                PAVIX_TRY(fs.copy_file(from / entry->name, to / entry->name));
            }
        }
    }
    return {};
}

std::expected<GuideSummary, LibraryError> copy_guide_to_library(const Path& source_root, std::string_view guide_id,
                                                                const Path& target_root, FileSystem& fs,
                                                                const platform::Clock& clock) {
    const Path source_folder = PAVIX_TRY(resolve_guide_folder(source_root, guide_id, fs));
    json::Value document = PAVIX_TRY(read_copyable_document(source_folder, fs));
    const std::string new_id = free_guide_id(target_root, guide_id, fs);
    const std::string now = timestamp_of(clock.system_now());
    json::Object& members = *document.as_object();
    members.insert_or_assign("createdAt", now);
    members.insert_or_assign("updatedAt", now);
    members.erase("recordingSessionId");
    members.insert_or_assign("id", new_id);
    PAVIX_TRY(stage_guide(source_folder, target_root, new_id, document, Extras::none, std::nullopt, fs));
    return guide_summary_cached(target_root, new_id, fs);
}

std::expected<GuideSummary, LibraryError> move_guide_to_library(const Path& source_root, std::string_view guide_id,
                                                                const Path& target_root, const LockOwner& owner,
                                                                FileSystem& fs, const platform::Clock& clock) {
    const Path source_folder = PAVIX_TRY(resolve_guide_folder(source_root, guide_id, fs));
    if (same_library_root(source_root, target_root, fs)) return guide_summary_cached(source_root, guide_id, fs);

    json::Value document = PAVIX_TRY(read_copyable_document(source_folder, fs));
    const std::string new_id = free_guide_id(target_root, guide_id, fs);
    document.as_object()->insert_or_assign("id", new_id);
    // From before the copy is in place until the original is in the bin,
    // each end holds its half of the move, so that a move cut short there
    // is finished (or, should the original change meanwhile, undone).
    const std::string move = unique_temp_suffix();
    PAVIX_TRY(write_move_out(source_folder, MoveOut{.library_root = target_root, .guide_id = new_id, .move = move},
                             owner, fs));
    const StepAfterCommit original{
        .step = BinTheSource{.library_root = source_root, .guide_id = std::string(guide_id), .move = move},
        .writer = owner};
    if (auto staged = stage_guide(source_folder, target_root, new_id, document, Extras::history, original, fs);
        !staged) {
        forget_move_out(source_folder, fs);
        return std::unexpected(std::move(staged).error());
    }
    const Path moved = guides_folder(target_root) / new_id;
    auto summary = guide_summary_cached(target_root, new_id, fs);
    if (!summary) {
        forget_after_commit(moved, fs);  // both stay, as this answer says
        forget_move_out(source_folder, fs);
        return std::unexpected(std::move(summary).error());
    }
    auto binned = trash_guide(source_root, guide_id, fs, clock);
    if (!binned && binned.error().kind() != LibraryError::Kind::GuideNotFound) {
        // Quitting: a later clean-up moves the original to the bin.
        if (file_writes_closed()) return summary;
        forget_after_commit(moved, fs);
        forget_move_out(source_folder, fs);
        return std::unexpected(LibraryError::move_incomplete(binned.error().message()));
    }
    forget_after_commit(moved, fs);
    return summary;
}

}  // namespace pavix::library
