#pragma once
// Deleted-step notes and step removal. Deleting a step removes its file and
// leaves deleted\<step id>.json in the guide folder: who deleted it, from
// which run (the lock session) and when. When another PC that has not yet
// seen the deletion saves the step again, the file comes back while the note
// is still there, and the conflict listing reports the step as restored.
//
// A missing, unreadable or invalid note is never a failure: it counts as no
// note. No lock of the store's own; the commands that change steps hold the
// guide's edit lock.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pavix/json/error.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"
#include "pavix/library/locks/edit_lock.h"

namespace pavix::library {

// deleted\<step id>.json: pretty JSON {"by", "session", "at"}.
struct DeleteNote {
    std::string by;       // display name of who deleted the step
    std::string session;  // lock session of the run that deleted it
    std::string at;       // time stamp of the deletion ("" when it could not be formatted)

    friend bool operator==(const DeleteNote&, const DeleteNote&) = default;
};

// The note a parsed file holds: all three members required and text, others
// ignored; the reader's message otherwise.
[[nodiscard]] std::expected<DeleteNote, json::Error> read_delete_note(const json::Value& value);

// The note as its file holds it.
[[nodiscard]] std::string delete_note_json(const DeleteNote& note);

// Deletes steps\<step id>.json; a file already gone counts as deleted.
// Fails with the errors of resolve_guide_folder, InvalidId ("step") for a
// malformed id (nothing removed), Storage when the deletion fails.
[[nodiscard]] std::expected<void, LibraryError> delete_step_file(const Path& library_root, std::string_view guide_id,
                                                                 std::string_view step_id,
                                                                 FileSystem& fs = default_file_system());

// What the delete-step command does after its lock check: a pending note
// (the note, and the owner's PC) is written beside the guide's files, then
// the step's file deleted, then the note (by the owner's name and session,
// now) written over any earlier note of that step, the "deleted" folder made
// when missing, and the pending note removed. A failure before the step is
// deleted leaves the guide as it was; Storage when the note cannot be
// written, the step gone all the same. Cut short (writes closed) once the
// step is deleted it answers success, and the next run's clean-up writes the
// note (mend_pending_delete_note).
[[nodiscard]] std::expected<void, LibraryError> delete_step(const Path& library_root, std::string_view guide_id,
                                                            std::string_view step_id, const LockOwner& owner,
                                                            FileSystem& fs = default_file_system());

// A pending note in a guide folder: ".delete-note-<step id>.json", {"at", "by",
// "pc", "session", "user"} ("user", the writer's OS account, is missing from
// an earlier version's).
inline constexpr std::string_view kPendingDeleteNotePrefix = ".delete-note-";
[[nodiscard]] Path pending_delete_note_path(const Path& guide_folder, std::string_view step_id);

struct PendingDeleteNote {
    std::string step_id;
    LockOwner owner;  // who was deleting the step
    DeleteNote note;
};

// For the clean-up: the pending note a guide folder's entry of that name
// holds; nothing for another name, or one that does not read.
[[nodiscard]] std::optional<PendingDeleteNote> read_pending_delete_note(const Path& guide_folder,
                                                                        std::string_view file_name,
                                                                        FileSystem& fs = default_file_system());

// Makes whole a deletion (or a step's coming back) cut short, from its
// pending note: with the step there the deletion never happened, or the
// step came back, and the pending note goes, together with a delete note of
// the same session (the run that deleted it brought it back); with the step
// gone the note is written and then the pending note goes. Only for a note
// whose writer is no longer at work on it. Failures are passed over.
void mend_pending_delete_note(const Path& guide_folder, const PendingDeleteNote& pending,
                              FileSystem& fs = default_file_system());

// Deletes a file; "not found" counts as success, any other failure is Storage.
[[nodiscard]] std::expected<void, LibraryError> remove_file_if_exists(const Path& file,
                                                                      FileSystem& fs = default_file_system());

// Before a step is saved: when its delete note is of `owner`'s session (the
// run deleted the step and brings it back, an Undo), a pending note is
// written as delete_step writes one, so that a save cut short before the
// note is removed is told from a conflict with another run; the note is
// answered. Nothing is written otherwise. Fails with the errors of
// resolve_guide_folder, InvalidId ("step"), or Storage when the pending note
// cannot be written (nothing is saved then).
[[nodiscard]] std::expected<std::optional<DeleteNote>, LibraryError> note_step_coming_back(
    const Path& library_root, std::string_view guide_id, std::string_view step_id, const LockOwner& owner,
    FileSystem& fs = default_file_system());

// Once the step is saved and its note removed: the pending note goes too
// (a failure is passed over: the clean-up finds the step there).
void step_came_back(const Path& library_root, std::string_view guide_id, std::string_view step_id,
                    FileSystem& fs = default_file_system());

// After a step was saved: removes the step's note when this very run (the
// session, byte for byte) wrote it, so deleting and saving a step again in
// one run leaves no note; a note of another run stays. Fails with the
// errors of resolve_guide_folder, InvalidId ("step"), or Storage when the
// note cannot be removed.
[[nodiscard]] std::expected<void, LibraryError> clear_delete_note_for_session(const Path& library_root,
                                                                              std::string_view guide_id,
                                                                              std::string_view step_id,
                                                                              std::string_view session,
                                                                              FileSystem& fs = default_file_system());

// After a version was restored: deletes the notes of the given steps (those
// with a valid text "id"), ignoring every failure. Fails only with the
// errors of resolve_guide_folder.
[[nodiscard]] std::expected<void, LibraryError> remove_delete_notes(const Path& library_root, std::string_view guide_id,
                                                                    std::span<const json::Value> steps,
                                                                    FileSystem& fs = default_file_system());

// deleted\<step id>.json of a resolved guide folder; builds the path only.
[[nodiscard]] Path delete_note_path(const Path& guide_folder, std::string_view step_id);

}  // namespace pavix::library
