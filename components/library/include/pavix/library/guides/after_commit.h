#pragma once
// What a command still has to do once its new guide is in place, recorded in
// the guide before the rename that puts it there (the command's commit): a
// command cut short after that rename (the application quitting, a crash) is
// finished by the next run's clean-up of the library, which does the step
// and removes the record. A command that does the step itself removes the
// record afterwards. The record is ".after-commit.json" in the guide folder:
//
//     {"action": "binTheSource", "library": <folder>, "guideId": <id>}
//         a moved guide's original is still to go to its library's bin
//     {"action": "deleteTheDraft", "guideId": <id>, "draftId": <id>}
//         the draft (of a guide of the same library) a guide was made from
//         is still to be deleted
//
// Each step is one that may be done twice: a step found done is no failure.

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

inline constexpr std::string_view kAfterCommitFile = ".after-commit.json";

struct BinTheSource {
    Path library_root;
    std::string guide_id;
};
struct DeleteTheDraft {
    std::string guide_id;
    std::string draft_id;
};
using AfterCommit = std::variant<BinTheSource, DeleteTheDraft>;

// Writes the record into a guide folder being assembled, before its rename.
[[nodiscard]] std::expected<void, LibraryError> write_after_commit(const Path& guide_folder, const AfterCommit& step,
                                                                   FileSystem& fs = default_file_system());

// Removes the record once its step is done. A failure is passed over: the
// clean-up then finds the step done and removes the record.
void forget_after_commit(const Path& guide_folder, FileSystem& fs = default_file_system());

// The steps themselves: moves the guide to its library's bin, or deletes the
// draft. A guide or draft already gone is done.
[[nodiscard]] std::expected<void, LibraryError> bin_the_source(const BinTheSource& step, FileSystem& fs,
                                                               const platform::Clock& clock);
[[nodiscard]] std::expected<void, LibraryError> delete_the_draft(const Path& library_root, const DeleteTheDraft& step,
                                                                 FileSystem& fs);

// For the clean-up: does the step a guide folder's record names and removes
// the record; a step that fails keeps it for a later run, and a record that
// does not read is removed.
void finish_after_commit(const Path& library_root, const Path& guide_folder, FileSystem& fs,
                         const platform::Clock& clock);

}  // namespace pavix::library
