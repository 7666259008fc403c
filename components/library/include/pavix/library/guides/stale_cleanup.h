#pragma once
// Removal of what interrupted writes leave behind: temporary files of the
// atomic writer, staging folders of new guides, the steps folder set aside
// while a version is restored, and the folder a version is saved in. They are
// removed once they are a day old, so a writer that is still busy with one
// (another PC on a shared folder) is never disturbed.
//
// Nothing here fails or reports: whatever cannot be listed, queried or
// deleted is passed over.

#include <chrono>
#include <functional>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

inline constexpr std::chrono::seconds kStaleLeftoverAge{86'400};

// Cleans a library once per run: the first call for a root (roots compare
// component by component) walks its "guides" folder, every guide folder in it
// (a folder, not a link, named by a valid id) and their "steps" and
// "versions"; later calls for that root return at once, even when the first
// one failed part-way. A guide without "steps" that holds exactly one
// ".steps-replaced-" folder (a restore cut off between its two renames) gets
// that folder back as its "steps", whatever its age.
void clean_stale_leftovers(const Path& library_root, FileSystem& fs = default_file_system(),
                           const platform::Clock& clock = platform::system_clock());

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
