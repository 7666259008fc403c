#include "pavix/library/guides/new_guide.h"

#include <fmt/format.h>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/guides/bin.h"
#include "pavix/library/guides/guide_save.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/timestamp.h"
#include "pavix/library/util/unique_suffix.h"
#include "pavix/text/unicode.h"
#include "util/file_names.h"

namespace pavix::library {

namespace {

// The source document (of the current format) with the duplicate's changes.
json::Value duplicate_document(json::Value source, const std::string& title, const std::string& new_id,
                               const std::string& now) {
    json::Object* object = source.as_object();
    object->insert_or_assign("title", title);
    object->insert_or_assign("createdAt", now);
    object->insert_or_assign("updatedAt", now);
    object->erase("recordingSessionId");
    object->insert_or_assign("id", new_id);
    return source;
}

// Steps 7 to 10 of a duplicate: everything that happens inside the staging folder.
std::expected<void, LibraryError> fill_and_place(const Path& staging, const Path& source_folder,
                                                 const json::Value& document, const Path& final_path, FileSystem& fs) {
    PAVIX_TRY(fs.create_folder_all(staging));
    PAVIX_TRY(write_json_new_file(staging / "guide.json", document, fs));
    PAVIX_TRY(copy_folder_files(source_folder / "steps", staging / "steps", ".json", fs));
    PAVIX_TRY(copy_folder_files(source_folder / "media", staging / "media", ".webp", fs));
    if (fs.symlink_metadata(final_path)) return std::unexpected(LibraryError::guide_exists());
    if (auto placed = rename_into_place(staging, final_path, fs); !placed) {
        // Someone made the folder between the check and the rename.
        if (placed.error().kind() == IoErrorKind::already_exists) return std::unexpected(LibraryError::guide_exists());
        return std::unexpected(LibraryError(placed.error()));
    }
    return {};
}

}  // namespace

Path guide_staging_folder(const Path& library_root, std::string_view tag) {
    return guides_folder(library_root) / fmt::format(".finalizing-{}-{}", tag, unique_temp_suffix());
}

std::expected<void, IoError> copy_folder_files(const Path& source, const Path& target, std::string_view extension,
                                               FileSystem& fs) {
    PAVIX_TRY(fs.create_folder_all(target));
    auto listing = fs.list_folder(source);
    if (!listing) {
        if (listing.error().kind() == IoErrorKind::not_found) return {};
        return std::unexpected(listing.error());
    }
    const std::string wanted = text::to_ascii_lower(extension);
    for (const auto& entry : *listing) {
        if (!entry) return std::unexpected(entry.error());
        if (entry->kind != FileKind::file || !base::is_valid_utf8(entry->name)) continue;
        const std::string lower = text::to_ascii_lower(entry->name);
        if (has_tmp_extension(lower) || !lower.ends_with(wanted)) continue;
        PAVIX_TRY(fs.copy_file(source / entry->name, target / entry->name));
    }
    return {};
}

std::expected<void, IoError> rename_into_place(const Path& staging, const Path& final_path, FileSystem& fs) {
    PAVIX_TRY(fs.rename_no_replace(staging, final_path));
    // The new name lives in the folder; best effort, as after every rename.
    sync_folder_after_commit(fs, final_path.parent_path());
    return {};
}

std::string free_guide_id(const Path& library_root, std::string_view proposed, FileSystem& fs) {
    if (is_valid_id(proposed) && !fs.symlink_metadata(guides_folder(library_root) / std::string(proposed))) {
        return std::string(proposed);
    }
    return unique_temp_suffix();
}

std::expected<GuideSummary, LibraryError> duplicate_guide(const Path& library_root, std::string_view source_guide_id,
                                                          std::string_view title, FileSystem& fs,
                                                          const platform::Clock& clock) {
    const std::string checked_title = PAVIX_TRY(validate_guide_title(title));
    const std::string new_id = unique_temp_suffix();
    const std::string now = timestamp_of(clock.system_now());
    const Path source_folder = PAVIX_TRY(resolve_guide_folder(library_root, source_guide_id, fs));
    json::Value source = PAVIX_TRY(read_checked_document(source_folder / "guide.json", "guide", fs));
    const json::Value document = duplicate_document(std::move(source), checked_title, new_id, now);

    const Path guides = guides_folder(library_root);
    PAVIX_TRY(fs.create_folder_all(guides));
    const Path staging = guide_staging_folder(library_root, new_id);
    if (auto placed = fill_and_place(staging, source_folder, document, guides / new_id, fs); !placed) {
        (void)fs.remove_folder_all(staging);
        return std::unexpected(placed.error());
    }
    return guide_summary_cached(library_root, new_id, fs);
}

}  // namespace pavix::library
