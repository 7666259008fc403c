#pragma once
// Writing whole guide folders: a guide assembled from its parts, copied into
// another library, or moved there. A new guide folder is never written where
// it will live: it is assembled in a staging folder beside the guides
// (guide_staging_folder, new_guide.h) and renamed into place in one step, so
// guides\<id> either exists complete or not at all, also for other PCs that
// share the library. When another writer finished first, the rename fails
// rather than merge, and no existing guide folder is changed.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/after_commit.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/library_error.h"
#include "pavix/library/locks/edit_lock.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

// One picture of a guide being assembled.
struct MediaPart {
    std::string media_id;           // its id in the new guide: media\<id>.webp
    Path picture;                   // the source picture file
    std::optional<Path> thumbnail;  // the source thumbnail: media\<id>.thumb.webp
};

struct GuideParts {
    Path staging;                    // where the guide is assembled (made here)
    Path library_root;               // where it goes: guides\<guide_id>
    std::string guide_id;            // a valid id; the caller checks
    json::Value guide;               // guide.json, written unchanged
    std::vector<json::Value> steps;  // each with a valid, unique "id"; the caller checks
    std::vector<MediaPart> media;
    // A "media" folder whose ".webp" files (pictures and thumbnails) come
    // along under their own names, before `media` (copy_folder_files).
    std::optional<Path> media_folder;
    // What the caller does once the guide is in place, recorded in it for
    // the clean-up should the caller be cut short (after_commit.h), and who
    // writes the record.
    std::optional<AfterCommit> after_commit;
    LockOwner writer;
};

// True when nothing can be found at guides\<guide id> (links followed): it
// does not exist, or cannot be reached.
[[nodiscard]] bool guide_id_free(const Path& library_root, std::string_view guide_id,
                                 FileSystem& fs = default_file_system());

// Makes a folder and its missing parents; an existing folder is success.
[[nodiscard]] std::expected<void, IoError> create_folder_all(const Path& folder,
                                                             FileSystem& fs = default_file_system());

// Assembles a guide in its staging folder ("steps" and "media", guide.json
// and the steps created new, the media folder's files and then the pictures
// copied; a thumbnail that cannot be copied is left out) and renames it to
// guides\<guide id>. GuideExists when that folder exists by then, also when
// it appears between the test and the rename; Storage or Damaged for the failing step. The caller removes the
// staging folder after a failure.
[[nodiscard]] std::expected<void, LibraryError> write_guide_parts(const GuideParts& parts,
                                                                  FileSystem& fs = default_file_system());

// Copies a folder tree: folders and files under the same names, replacing
// files at the destination. Names ending ".tmp" (exact case), links and
// entries that are neither file nor folder are passed over. A missing source
// copies nothing and makes no destination. Stops at the first failure; what
// was copied until then stays.
[[nodiscard]] std::expected<void, IoError> copy_folder_recursive(const Path& source, const Path& destination,
                                                                 FileSystem& fs = default_file_system());

// Copies a guide into another library: the guide keeps its id when that is
// free there, else it gets a fresh one; guide.json gets the new id, createdAt
// and updatedAt now and no recordingSessionId; the ".json" steps and the
// ".webp" pictures come along, nothing else (no versions, comments, drafts or
// side files). Fails with the errors of resolve_guide_folder and of reading
// guide.json, NewerFormat or Invalid "The guide has no valid formatVersion.",
// Storage, or GuideExists; nothing is left in the target after a failure.
// Answers the copy's summary.
[[nodiscard]] std::expected<GuideSummary, LibraryError> copy_guide_to_library(
    const Path& source_root, std::string_view guide_id, const Path& target_root, FileSystem& fs = default_file_system(),
    const platform::Clock& clock = platform::system_clock());

// Moves a guide into another library: copies it as copy_guide_to_library
// does, but guide.json keeps its times and the versions, comments,
// "password-lock.json" and "history.json" come along; then the original goes
// to its library's bin. When both roots are the same folder (however
// written) nothing moves and the guide's summary is answered. When the bin
// step fails the copy stays in the target and the move fails with
// MoveIncomplete; an original gone meanwhile is no failure. From before the
// copy is in place until the original is in the bin, each end holds its
// half of the move (after_commit.h), written by `owner`, so that a move cut
// short (writes closed: then the move answers as done) is finished by a
// later clean-up of either library. The caller checks the edit lock first.
[[nodiscard]] std::expected<GuideSummary, LibraryError> move_guide_to_library(
    const Path& source_root, std::string_view guide_id, const Path& target_root, const LockOwner& owner,
    FileSystem& fs = default_file_system(), const platform::Clock& clock = platform::system_clock());

}  // namespace pavix::library
