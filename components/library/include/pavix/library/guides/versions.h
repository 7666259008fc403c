#pragma once
// Saved versions: snapshots of a guide's document and steps inside the guide
// folder, with a note, an author and a time.
//
//     versions\<version id>\version.json   the VersionInfo, written once
//     versions\<version id>\guide.json     guide.json as it was, byte for byte
//     versions\<version id>\steps\         the ".json" step files as they were
//
// A version comes into being by one rename of a complete staging folder
// (versions\.saving-<id>), so a listing never shows half a version; versions
// are never changed. Pictures are not part of a version: its steps name media
// ids whose files stay in the guide's "media" folder. No lock of the store's
// own; restoring needs the guide's edit lock, which the caller checks.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "pavix/json/record.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/library_error.h"
#include "pavix/library/util/orderings.h"
#include "pavix/library/util/timestamp.h"

namespace pavix::library {

inline constexpr std::size_t kMaxVersionNoteCharacters = 1000;

// VersionInfo as "version.json" holds it and the version commands answer it:
// "id", "createdAt", "note", "createdBy", "stepCount", all required.
const json::Record<VersionInfo>& json_record(std::type_identity<VersionInfo>);

// versions\<version id> of a guide. Fails with the errors of
// resolve_guide_folder, InvalidId ("version") for a malformed id, and
// VersionNotFound unless its "version.json" is a file (links followed).
[[nodiscard]] std::expected<Path, LibraryError> version_folder(const Path& library_root, std::string_view guide_id,
                                                               std::string_view version_id,
                                                               FileSystem& fs = default_file_system());

// Saves the guide's current guide.json and ".json" steps as a new version.
// The note is trimmed; Invalid "Enter a note of up to 1000 characters." when
// more code points remain (tested before the guide is looked up). stepCount
// leaves out steps whose "kind" is "block" and files load_steps skips (those
// are copied all the same). Storage or Damaged on failure, with nothing of
// the version left behind as far as the clean-up succeeds.
[[nodiscard]] std::expected<VersionInfo, LibraryError> save_version(const Path& library_root, std::string_view guide_id,
                                                                    std::string_view note, std::string_view author,
                                                                    FileSystem& fs = default_file_system());

// The guide's versions, newest first (createdAt, then id, both descending).
// Entries whose name is no valid id (staging folders, stray files), whose
// "version.json" does not read as a VersionInfo or names another id are left
// out. No "versions" folder gives none; Storage when it cannot be listed.
[[nodiscard]] std::expected<std::vector<VersionInfo>, LibraryError> list_versions(
    const Path& library_root, std::string_view guide_id, FileSystem& fs = default_file_system());

// The note of the version saved before a restore: "Before restoring " and the
// local date and time as dd/mm/yyyy hh:mm (24-hour clock), or the UTC ones
// followed by " UTC" when the local offset is unknown.
[[nodiscard]] std::string before_restoring_note(const DateTime& utc_now,
                                                std::optional<std::chrono::minutes> local_offset);

// The system's offset of local time from UTC at a moment, when it can tell.
[[nodiscard]] std::optional<std::chrono::minutes> local_offset_at(std::chrono::sys_seconds utc);

// Makes a version the guide's current state, the caller holding the guide's
// edit lock:
// 1. the version's guide.json must have the unsigned integer 1 as
//    "formatVersion": NewerFormat for 2 or more, Invalid "The version has no
//    valid formatVersion." for anything else, and nothing changes;
// 2. the current state is saved as a version ("Before restoring …"); when
//    that fails nothing else happens;
// 3. the version's steps are copied beside "steps", swapped in by two
//    renames, guide.json is rewritten with the guide's id, updatedAt now and
//    updatedBy `author`, and only then is the replaced "steps" folder deleted;
// 4. the delete notes of the restored steps are removed.
// A failure in 3 puts the previous steps and guide.json back, so the guide
// is never left half restored; when even that fails, Storage says where the
// previous steps are (a ".steps-replaced-" folder, put back as "steps" by
// the next run's clean_stale_leftovers when the guide has no "steps"). Answers the restored document and steps.
[[nodiscard]] std::expected<GuideWithSteps, LibraryError> restore_version(const Path& library_root,
                                                                          std::string_view guide_id,
                                                                          std::string_view version_id,
                                                                          std::string_view author,
                                                                          FileSystem& fs = default_file_system());

}  // namespace pavix::library
