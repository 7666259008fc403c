#pragma once
// New guide folders are never half-written under the library's "guides"
// folder: every operation that makes a guide builds it in a staging folder
// beside the guides and renames it into place in one step. A staging folder
// left behind by a crash is removed later by the stale-leftover cleanup.

#include <expected>
#include <string>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/library_error.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

// "<root>/guides/.finalizing-<tag>-<32 hex digits>", fresh on every call.
// Only builds the path.
[[nodiscard]] Path guide_staging_folder(const Path& library_root, std::string_view tag);

// Creates `target` (with missing parents) and copies into it, under their own
// names and replacing files there, the plain files of `source` whose names end
// with `extension` (".json" or ".webp"; compared ignoring ASCII case).
// Temporary files (extension "tmp"), folders, links and names that are not
// valid UTF-8 are passed over. A missing source is nothing to copy. Stops at
// the first failure; files copied until then stay.
[[nodiscard]] std::expected<void, IoError> copy_folder_files(const Path& source, const Path& target,
                                                             std::string_view extension,
                                                             FileSystem& fs = default_file_system());

// Renames the staging folder to `final_path` in one step, never replacing
// anything there (not even an empty folder): already_exists then.
[[nodiscard]] std::expected<void, IoError> rename_into_place(const Path& staging, const Path& final_path,
                                                             FileSystem& fs = default_file_system());

// `proposed` when it is a valid id and nothing of that name is in the
// library's "guides" folder, else a fresh unique_temp_suffix(). Creates nothing.
[[nodiscard]] std::string free_guide_id(const Path& library_root, std::string_view proposed,
                                        FileSystem& fs = default_file_system());

// Copies a guide in its library under a new id and the validated `title`:
// guide.json with the new title, id, createdAt = updatedAt = now and no
// recordingSessionId (everything else as stored), the ".json" files of
// "steps" and the ".webp" files of "media". Versions, comments, drafts, notes,
// the lock and the side files stay behind. Answers the copy's summary.
// Fails with the title check, the errors of resolve_guide_folder and of
// reading guide.json, NewerFormat or Invalid "The guide has no valid
// formatVersion." for the source, Storage for a failed write, copy or
// rename, GuideExists when the new id is taken; after a failure nothing is
// left in the library.
[[nodiscard]] std::expected<GuideSummary, LibraryError> duplicate_guide(
    const Path& library_root, std::string_view source_guide_id, std::string_view title,
    FileSystem& fs = default_file_system(), const platform::Clock& clock = platform::system_clock());

}  // namespace pavix::library
