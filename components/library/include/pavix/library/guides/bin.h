#pragma once
// The bin: ".trash" in a library folder. A guide moved to the bin keeps its
// whole folder there, under its trash id, for 30 days; every PC that shares
// the library sees the same bin and ages it the same way (while listing it;
// nothing ages entries in the background).
//
// An entry folder is the guide folder as it was, without "password-lock.json"
// and ".lock", plus "trashed.json": {"deletedAt", "formatVersion": 1,
// "guideId", "title", "trashId"} (a generic object, so in name order). Only
// "deletedAt" and "title" are read back; the trash id is the folder's name
// and the guide id comes from the entry's "guide.json".
//
// No lock of the store's own; the library commands decide who may bin a guide.
// Entry folders are deleted without ever following a link inside them, and
// as one step (delete_folder_whole), so no half entry is ever listed.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/library_error.h"
#include "pavix/library/util/orderings.h"
#include "pavix/library/util/timestamp.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

inline constexpr std::chrono::seconds kBinKeepsFor{30 * 86'400};

// An entry folder's record.
inline constexpr std::string_view kTrashedRecordFile = "trashed.json";

// The library's bin folder; builds the path only.
[[nodiscard]] Path bin_folder(const Path& library_root);

// Moves a guide's folder into the bin. Its trash id is "<guide id>-<ms since
// 1970>" when that is a valid id not yet in the bin, else a fresh 32-digit
// id; the title comes from its "guide.json" ("Untitled guide" when there is
// none). Fails with the errors of resolve_guide_folder, or Storage when the
// bin cannot be made or the folder not moved (the guide then stays). Removing
// the lock files and a move's record (after_commit.h) and writing
// "trashed.json" are best effort.
[[nodiscard]] std::expected<BinEntry, LibraryError> trash_guide(
    const Path& library_root, std::string_view guide_id, FileSystem& fs = default_file_system(),
    const platform::Clock& clock = platform::system_clock());

// The entries of the bin, newest first. Entries deleted more than 30 days ago
// (by their "deletedAt", at any offset) are deleted from the disk on the way
// and left out, whether or not that deletion works; entries without a usable
// "deletedAt" never age. Folders without a usable "guide.json", links and
// names that are not valid ids are passed over. A missing bin is empty;
// Storage when it cannot be listed.
[[nodiscard]] std::expected<std::vector<BinEntry>, LibraryError> list_bin(
    const Path& library_root, FileSystem& fs = default_file_system(),
    const platform::Clock& clock = platform::system_clock());

// One entry folder, or nothing when its "guide.json" does not read as an
// object with a valid "id". "deletedAt" is the stored one when
// parse_timestamp accepts it, else rebuilt from a trash id ending in
// "-<milliseconds>", else empty. Never fails.
[[nodiscard]] std::optional<BinEntry> read_bin_entry(const Path& entry_folder, std::string_view trash_id,
                                                     FileSystem& fs = default_file_system());

// Makes an entry what trash_guide makes it, for the clean-up of a binning
// cut short after its move: its "password-lock.json", ".lock" and the
// records of a move or of a step after a commit (after_commit.h) go, and a
// missing "trashed.json" is written from what read_bin_entry finds (its time
// "now" when the trash id tells none). A folder that is no entry is left
// alone; failures are passed over.
void tidy_bin_entry(const Path& entry_folder, std::string_view trash_id, FileSystem& fs = default_file_system(),
                    const platform::Clock& clock = platform::system_clock());

// Deletes one entry for good. InvalidId ("bin entry"); TrashNotFound when
// read_bin_entry finds no entry; Storage when the entry cannot be taken out
// of the bin (the removal of what was taken out is best effort: the next
// clean-up finishes it).
[[nodiscard]] std::expected<void, LibraryError> delete_bin_entry(const Path& library_root, std::string_view trash_id,
                                                                 FileSystem& fs = default_file_system());

// Deletes every listed entry (list_bin, so aged entries go too), carrying on
// past failures. Answers how many were deleted, or the first failure.
[[nodiscard]] std::expected<std::size_t, LibraryError> empty_bin(
    const Path& library_root, FileSystem& fs = default_file_system(),
    const platform::Clock& clock = platform::system_clock());

// Puts an entry back as guides\<guide id> and answers its summary.
// InvalidId, TrashNotFound, GuideExists when that folder exists (the entry
// stays in the bin), Storage when the move fails.
[[nodiscard]] std::expected<GuideSummary, LibraryError> restore_from_bin(const Path& library_root,
                                                                         std::string_view trash_id,
                                                                         FileSystem& fs = default_file_system());

// An RFC 3339 date-time at any offset, converted to UTC (the answer's offset
// is 0); nothing when it does not parse or the UTC year lies outside -9999 to
// 9999. Fractions beyond nanoseconds are cut.
[[nodiscard]] std::optional<DateTime> parse_timestamp(std::string_view text);

// The time stamp of a time on the system clock (cut to the millisecond), or
// empty text when it cannot be formatted.
[[nodiscard]] std::string timestamp_of(std::chrono::system_clock::time_point time);

}  // namespace pavix::library
