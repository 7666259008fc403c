#pragma once
// What a command still has to do once its new guide is in place, recorded in
// the guide before the rename that puts it there (the command's commit): a
// command cut short after that rename (the application quitting, a crash) is
// finished by a later clean-up, which does the step and removes the record.
// A command that does the step itself removes the record afterwards. The
// record is ".after-commit.json" in the new guide's folder, with its writer
// (command_records.h) and what it expects to find:
//
//     {"action": "deleteTheDraft", "guideId": <id>, "draftId": <id>,
//      "draft": <digest of the draft file>, <writer>}
//         the draft (of a guide of the same library) the guide was made from
//         is still to be deleted, unless it changed since
//     {"action": "binTheSource", "library": <folder>, "guideId": <id>,
//      "move": <token>, "stamp": <the copy's content stamp>, <writer>}
//         the copy's half of a move: the original is still to go to its
//         library's bin
//
// A move keeps its other half in the original's folder from before the copy
// is put in place until the original is in the bin, ".moving-out.json":
//
//     {"library": <target folder>, "guideId": <the copy's id>, "move": <token>,
//      "stamp": <the original's content stamp>, <writer>}
//
// Either half finds the other through the folder it names, so a move cut
// short is mended by whichever of its two libraries is cleaned first, and
// only while both halves name the same move: a record planted in one library
// can never reach a guide of another. The original goes to the bin only when
// it is as the move copied it and nobody may be editing it. An original
// changed since keeps its place, and the copy goes when it is unchanged (the
// move is undone, the change kept); when both changed, both stay.
//
// Each step is one that may be done twice: a step found done is no failure.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/command_records.h"
#include "pavix/library/library_error.h"
#include "pavix/library/locks/edit_lock.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

inline constexpr std::string_view kAfterCommitFile = ".after-commit.json";
inline constexpr std::string_view kMoveOutFile = ".moving-out.json";

// The copy's half of a move.
struct BinTheSource {
    Path library_root;     // the original's library
    std::string guide_id;  // the original's id
    std::string move;      // the move's token, the same in both halves
};
struct DeleteTheDraft {
    std::string guide_id;
    std::string draft_id;
    std::string digest;  // of the draft file when it was used (file_digest)
};
using AfterCommit = std::variant<BinTheSource, DeleteTheDraft>;

// The original's half of a move.
struct MoveOut {
    Path library_root;     // the target library
    std::string guide_id;  // the copy's id there
    std::string move;
};

// Writes the record into a guide folder being assembled, before its rename;
// a move's record takes the folder's content stamp as it is.
[[nodiscard]] std::expected<void, LibraryError> write_after_commit(const Path& guide_folder, const AfterCommit& step,
                                                                   const LockOwner& writer,
                                                                   FileSystem& fs = default_file_system());

// Removes the record once its step is done. A failure is passed over: the
// clean-up then finds the step done and removes the record.
void forget_after_commit(const Path& guide_folder, FileSystem& fs = default_file_system());

// Writes the original's half of a move into its folder, with the folder's
// content stamp as it is, replacing any earlier one.
[[nodiscard]] std::expected<void, LibraryError> write_move_out(const Path& guide_folder, const MoveOut& move,
                                                               const LockOwner& writer,
                                                               FileSystem& fs = default_file_system());
void forget_move_out(const Path& guide_folder, FileSystem& fs = default_file_system());

// Deletes the draft; a draft already gone is done.
[[nodiscard]] std::expected<void, LibraryError> delete_the_draft(const Path& library_root, const DeleteTheDraft& step,
                                                                 FileSystem& fs);

// For the clean-up of `library_root`, a guide folder's ".after-commit.json":
// the draft is deleted when it is as it was when the guide was made from it
// (kept otherwise), and the record goes; a move is mended with its other
// half (above). A record of an earlier version of this program, which names
// no writer, acts on nothing and goes. A step that fails keeps the record
// for a later clean-up.
void finish_after_commit(const Path& library_root, const Path& guide_folder, const MendingRun& run, FileSystem& fs,
                         const platform::Clock& clock);

// For the clean-up, a guide folder's ".moving-out.json": the move is mended
// with its other half; one that never put its copy in place is forgotten.
void finish_move_out(const Path& library_root, const Path& guide_folder, const MendingRun& run, FileSystem& fs,
                     const platform::Clock& clock);

}  // namespace pavix::library
