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
#include "pavix/library/locks/edit_lock.h"
#include "pavix/library/util/orderings.h"
#include "pavix/library/util/timestamp.h"
#include "pavix/platform/clock.h"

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

// Makes a version the guide's current state, the caller (`owner`) holding
// the guide's edit lock:
// 1. the version's guide.json must have the unsigned integer 1 as
//    "formatVersion": NewerFormat for 2 or more, Invalid "The version has no
//    valid formatVersion." for anything else, and nothing changes;
// 2. the current state is saved as a version ("Before restoring …"); when
//    that fails nothing else happens;
// 3. a journal ".restore-…" is made beside the guide's own files with the
//    version's steps and the restored guide.json (the guide's id, updatedAt
//    now, updatedBy the owner's name); the guide's "steps" is set aside in
//    it, the version's steps take its place, and the rename of the restored
//    guide.json over the guide's is the commit;
// 4. the delete notes of the restored steps are removed, then the journal.
// A failure before the commit undoes the swap, so the guide is never left
// half restored; when even that fails, Storage says where the previous
// steps are, and the journal is taken on (command_records.h): this run
// undoes the restore before it writes the guide again
// (mend_restores_taken_on), or the next run's clean-up does. Answers the
// restored document and steps.
[[nodiscard]] std::expected<GuideWithSteps, LibraryError> restore_version(const Path& library_root,
                                                                          std::string_view guide_id,
                                                                          std::string_view version_id,
                                                                          const LockOwner& owner,
                                                                          FileSystem& fs = default_file_system());

// For the clean-up of a guide folder: whether an entry is a restore's
// journal, and who wrote it (nothing when its record does not read).
[[nodiscard]] bool is_restore_journal_name(std::string_view name);
[[nodiscard]] std::optional<LockOwner> restore_journal_owner(const Path& journal,
                                                             FileSystem& fs = default_file_system());

// Makes whole the guide of a restore cut short, from its journal (a folder
// in the guide folder): a restore that did not reach its commit is undone,
// the guide's own steps back in place together with every step file saved
// since the restore began (they replace the guide's own of the same name);
// one that did is finished (the delete notes of the version's steps older
// than the restore go). The journal then goes. Only for a journal whose
// writer is no longer at work on it; each step is one rename, so a mend cut
// short is taken up again by the next one. A journal of an earlier version
// of this program, without its digests, is left while the guide's "steps"
// may hold the version's steps and later work alike. Answers how many step
// files saved since were kept; the failure that stopped the undo otherwise
// (the guide is then still between its states).
[[nodiscard]] std::expected<std::size_t, IoError> mend_restore_journal(const Path& journal,
                                                                       FileSystem& fs = default_file_system());

// Before this run writes a guide (the edit-lock guard): mends the restore
// journals of the guide that `session` has taken on, each a restore of this
// run that could not undo itself, or another run's that this one took over
// with the guide's lock. Storage with what stopped a mend: the guide stays
// between its states and is not to be written until it is mended.
[[nodiscard]] std::expected<void, LibraryError> mend_restores_taken_on(const Path& library_root,
                                                                       std::string_view guide_id,
                                                                       std::string_view session,
                                                                       FileSystem& fs = default_file_system());

// Once `self` holds the guide's edit lock (it took it from the session
// `taken_from`, "" when the guide was free): mends the guide's restore
// journals whose writer lost the lock to it, and those may_mend allows;
// one that cannot be mended now is taken on, so the guide is written only
// once it is. Answers how many step files saved since were kept.
std::size_t take_over_restores(const Path& library_root, std::string_view guide_id, const LockOwner& self,
                               std::string_view taken_from, FileSystem& fs = default_file_system(),
                               const platform::Clock& clock = platform::system_clock());

// Makes whole a guide that an earlier version of this program left half
// restored, its previous steps in a ".steps-replaced-…" folder (exactly one;
// with more nobody can tell which was last, and they stay):
// - the guide has no "steps": they go back;
// - it has the version's steps, and its guide.json is older than the newest
//   version noted "Before restoring" (the restore was cut before writing
//   it): the version's steps go and the previous ones come back;
// - it has the version's steps and a guide.json at least that new: the
//   restore was whole, and the previous steps are deleted.
// Failures are passed over.
void mend_old_restore_leftovers(const Path& library_root, std::string_view guide_id,
                                FileSystem& fs = default_file_system());

}  // namespace pavix::library
