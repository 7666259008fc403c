#pragma once
// Burning a guide's blurred areas into its pictures for good ("Apply blur
// permanently"): every picture that steps mark with rectangles in their
// "redactions" is pixelated, stored under a new media id, every step file of
// the guide and of its saved versions that names the old id is switched to
// the new one, and the unblurred original and its thumbnail are deleted.
//
// Crash-safe across runs through "blur.json" (blur_record.h): replacements
// are recorded as pending before any step file changes, and a later call
// first finishes whatever an interrupted one left. Rectangles stay in the
// step files; "burned" remembers which are in each current picture, so a
// second call burns only new ones.
//
// Takes no lock of its own: the library command calls it only while this run
// holds the guide's edit lock. Reads and writes only the step files, the
// pictures and "blur.json".

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"
#include "pavix/library/locks/edit_lock.h"

namespace pavix::library {

// Called with the path of an original's picture and then of its thumbnail
// just before the burn-in deletes that file (whether or not it exists), so
// that the caller can forget what it derived from the unblurred picture: the
// application drops the text read from it, which would otherwise stay
// readable after the blur is burned in.
using BeforeOriginalDeleted = std::function<void(const Path& file)>;

// The number of pictures burned by this call (0: nothing new to burn).
// OriginalsLeft(n) when everything is burned and switched but n originals
// could not be deleted yet (a program holds them open, say); "blur.json"
// keeps them, and the next call deletes them. Any other failure is answered
// as it happens: the guide folder's errors; reading a step file (Storage, or
// Damaged naming the file); loading, decoding, encoding or writing a picture;
// writing "blur.json" or a step file. After any failure a later call
// finishes the work; pictures written by a failed call before it recorded
// them stay unreferenced in "media".
//
// With `writer`, the run's record ".burn-in.json" (its writer's members,
// command_records.h) stands in the guide folder for as long as "blur.json"
// holds replacements still to finish, so that a later run can tell whether
// this one is surely no longer at work on them (finish_cut_burn_in).
[[nodiscard]] std::expected<std::uint64_t, LibraryError> apply_redactions(
    const Path& library_root, std::string_view guide_id, FileSystem& fs = default_file_system(),
    const BeforeOriginalDeleted& before_delete = {}, const LockOwner* writer = nullptr);

inline constexpr std::string_view kBurnInRecordFile = ".burn-in.json";

// For the clean-up, a burn-in cut short once it recorded its new pictures:
// every step (of the guide and of its versions) that shows an original
// whose blurred picture is in place is switched to that picture, those
// originals and their thumbnails are deleted (`before_delete` called
// first), and "blur.json" and the record are brought up to date. An
// original whose blurred picture is missing stays, with its steps.
// Failures are passed over: what is left stays recorded.
void finish_cut_burn_in(const Path& library_root, std::string_view guide_id, FileSystem& fs = default_file_system(),
                        const BeforeOriginalDeleted& before_delete = {});

// Rewrites every step file (walk_guide_step_files) whose "media"."id" is a
// key of `replacements` with the new id, pretty-printed with every other
// member unchanged; other files are not written. Stops at the first file
// that cannot be read or written and answers its error; files already
// rewritten stay rewritten.
[[nodiscard]] std::expected<void, LibraryError> switch_step_media_ids(
    const Path& guide_folder, const std::map<std::string, std::string>& replacements,
    FileSystem& fs = default_file_system());

// Deletes the picture and the thumbnail of every old id in `pending`, in
// ascending order; a file that is already gone counts as deleted. Afterwards
// `pending` holds exactly the entries with a file that could not be deleted.
// An old id that is no valid id ends the call with InvalidId ("image").
[[nodiscard]] std::expected<void, LibraryError> delete_replaced_originals(
    const Path& library_root, std::string_view guide_id, std::map<std::string, std::string>& pending,
    FileSystem& fs = default_file_system(), const BeforeOriginalDeleted& before_delete = {});

}  // namespace pavix::library
