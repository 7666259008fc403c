#pragma once
// Commands of a library's bin: library_trash_guide (a guide into the bin,
// after the edit-lock guard, forgetting the text readings of its pictures on
// this PC), library_list_trash (newest first; entries past 30 days are
// deleted on the way), library_restore_guide, library_delete_trashed and
// library_empty_trash. The moves and deletions are the store's (bin.h of the
// library engine).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/locks/lock_service.h"
#include "pavix/library/util/orderings.h"
#include "system/command_error.h"

namespace pavix::app {

// Best effort, never fails: deletes the OCR cache entries ("<key>.json" and
// "<key>-at-…" in `ocr_folder`) of every file of the guide's "media" folder,
// thumbnails included. Nothing happens when the guide cannot be resolved, its
// "media" folder cannot be listed or there is no cache folder.
void remove_guide_ocr_cache(const std::filesystem::path& library_root, std::string_view guide_id,
                            const std::optional<std::filesystem::path>& ocr_folder, library::FileSystem& fs);

// The guard first (lockLost, nothing touched), then the cache clean-up, then
// the move into the bin; answers the new entry.
[[nodiscard]] std::expected<library::BinEntry, CommandError> trash_guide_work(
    LibraryService& service, const library::LockService& locks, const std::optional<std::filesystem::path>& ocr_folder,
    std::string_view library_id, std::string_view guide_id);

[[nodiscard]] std::expected<std::vector<library::BinEntry>, CommandError> list_trash_work(LibraryService& service,
                                                                                          std::string_view library_id);
[[nodiscard]] std::expected<library::GuideSummary, CommandError> restore_guide_work(LibraryService& service,
                                                                                    std::string_view library_id,
                                                                                    std::string_view trash_id);
[[nodiscard]] std::expected<void, CommandError> delete_trashed_work(LibraryService& service,
                                                                    std::string_view library_id,
                                                                    std::string_view trash_id);
// How many entries were deleted; the first failure once every entry was tried.
[[nodiscard]] std::expected<std::size_t, CommandError> empty_trash_work(LibraryService& service,
                                                                        std::string_view library_id);

// {"trashId", "guideId", "title", "deletedAt"}, compact.
[[nodiscard]] std::string serialize_bin_entry(const library::BinEntry& entry);

// Command bodies.
void library_trash_guide(framework::Invoke& call);
void library_list_trash(framework::Invoke& call);
void library_restore_guide(framework::Invoke& call);
void library_delete_trashed(framework::Invoke& call);
void library_empty_trash(framework::Invoke& call);

}  // namespace pavix::app
