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
// (after_commit.h), a move or a burn-in is finished, a folder being deleted
// goes, a guide restored from the bin loses its bin record, and a guide
// moved into the bin loses its locks.
//
// Nothing here fails: whatever cannot be listed, queried or deleted is
// passed over. What the user should learn of a mend (work kept where a
// record would have undone it) is told through MendingRun::tell.

#include <chrono>
#include <functional>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/command_records.h"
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
// - removes a bin record ("trashed.json") from a guide, left when a restore
//   from the bin was cut short;
// - tidies each bin entry (tidy_bin_entry).
// The records of commands cut short are acted on under the rules of
// command_records.h (their writer surely no longer at work on them, nobody
// else editing the guide), `run` telling who cleans:
// - a restore's journal is undone or finished (mend_restore_journal),
//   keeping every step saved since;
// - a step's pending delete note is mended (mend_pending_delete_note);
// - a new guide's step after its commit is done, or a move mended from
//   either of its ends (finish_after_commit, finish_move_out);
// - a burn-in cut short after recording its new pictures is finished: the
//   steps show the burned pictures and the originals go
//   (finish_cut_burn_in);
// - a guide left half restored by an earlier version of this program is
//   mended (mend_old_restore_leftovers) while nobody else may be editing it.
void clean_stale_leftovers(const Path& library_root, FileSystem& fs = default_file_system(),
                           const platform::Clock& clock = platform::system_clock(), const MendingRun& run = {});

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
