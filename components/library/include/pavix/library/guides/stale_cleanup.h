#pragma once
// Removal of what interrupted writes leave behind: temporary files of the
// atomic writer, staging folders of new guides, the steps folder set aside
// while a version is restored, and the folder a version is saved in. They are
// removed once they are a day old, so a writer that is still busy with one
// (another PC on a shared folder) is never disturbed.
//
// The same walk makes whole what a command of several steps left when it
// was cut short (the application quitting, a crash): a restore is undone or
// finished from its journal, a new guide's step after its commit is done
// (after_commit.h), a folder being deleted goes, a guide restored from the
// bin loses its bin record, and a guide moved into the bin loses its locks.
//
// Nothing here fails or reports: whatever cannot be listed, queried or
// deleted is passed over.

#include <chrono>
#include <functional>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/locks/edit_lock.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

inline constexpr std::chrono::seconds kStaleLeftoverAge{86'400};

// Cleans a library once per run: the first call for a root (roots compare
// component by component) walks its "guides" folder, every guide folder in it
// (a folder, not a link, named by a valid id) and their "steps" and
// "versions", and its bin; later calls for that root return at once, even
// when the first one failed part-way. At once, whatever their age, it:
// - removes the folders left being deleted (delete_folder_whole) in "guides"
//   and in the bin;
// - mends a guide left half restored by an earlier version of this program
//   (mend_old_restore_leftovers);
// - does a new guide's step after its commit (finish_after_commit);
// - removes a bin record ("trashed.json") from a guide, left when a restore
//   from the bin was cut short;
// - points every step at its burned picture when a burn-in was cut short
//   after recording them ("blur.json"; the next burn-in deletes the
//   originals);
// - tidies each bin entry (tidy_bin_entry).
// A restore's journal (mend_restore_journal) and a step's pending delete
// note (mend_pending_delete_note) are mended when their writer is an earlier
// run of `self` (the same name and PC, another session: the application runs
// once per user), or once they are a day old, since until then their writer
// may still be at work (another PC). Without `self` only the age counts.
void clean_stale_leftovers(const Path& library_root, FileSystem& fs = default_file_system(),
                           const platform::Clock& clock = platform::system_clock(), const LockOwner* self = nullptr);

// Deletes a folder as one step: renames it to ".deleting-<unique>" beside
// itself, then removes that with its content. A removal cut short leaves
// only a folder the clean-up removes, never part of what the folder was.
// Fails when the rename fails (nothing is deleted then); a failure of the
// removal is passed over.
[[nodiscard]] std::expected<void, IoError> delete_folder_whole(const Path& folder,
                                                               FileSystem& fs = default_file_system());

using EntryNamePredicate = std::function<bool(std::string_view name)>;

// Deletes the entries of `folder` whose names `accept` takes and whose
// last-write time (links followed) lies at least `max_age` before now (the
// clock's wall time). An entry stamped in the future stays. A folder the
// listing reports as such is removed with its content; anything else (a file,
// a link) is deleted as a file.
void remove_stale_entries(std::chrono::nanoseconds max_age, const Path& folder, const EntryNamePredicate& accept,
                          FileSystem& fs = default_file_system(),
                          const platform::Clock& clock = platform::system_clock());

// In a library's "guides": staging folders (".finalizing-…") and temporary files.
[[nodiscard]] bool is_stale_guides_entry_name(std::string_view name);
// In a guide folder: steps set aside while restoring (".steps-restoring-…")
// and temporary files.
[[nodiscard]] bool is_stale_guide_entry_name(std::string_view name);
// The extension "tmp" in any letter case (".tmp" alone has no extension).
[[nodiscard]] bool is_tmp_file_name(std::string_view name);
// In a guide's "versions": versions being saved (".saving-…") and temporary files.
[[nodiscard]] bool is_stale_version_entry_name(std::string_view name);

}  // namespace pavix::library
