#include "library/saving.h"

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/guides/delete_notes.h"
#include "pavix/library/guides/guide_save.h"
#include "pavix/library/schema/field_checks.h"

namespace pavix::app {

using std::filesystem::path;

std::expected<void, CommandError> save_guide_work(LibraryService& service, const library::LockService& locks,
                                                  std::string_view library_id, std::string_view guide_id,
                                                  const json::Value& guide) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    PAVIX_TRY(require_edit_lock(root, guide_id, locks, *service.fs));
    return from_store(library::save_guide_json(root, guide_id, guide, *service.fs));
}

std::expected<void, CommandError> save_step_work(LibraryService& service, const library::LockService& locks,
                                                 std::string_view library_id, std::string_view guide_id,
                                                 const json::Value& step) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    PAVIX_TRY(require_edit_lock(root, guide_id, locks, *service.fs));
    // Deleting a step and saving it again in this run (an Undo) leaves no
    // note; a note of another run stays and tells of the conflict. A step
    // coming back is noted first, so that a save cut short before its note
    // is removed is not taken for a conflict later.
    const std::string* step_id = step["id"].as_string();
    std::optional<library::DeleteNote> own_note;
    if (step_id != nullptr && library::is_valid_id(*step_id)) {
        const library::LockOwner owner = make_lock_owner(locks, "");
        own_note = PAVIX_TRY(from_store(library::note_step_coming_back(root, guide_id, *step_id, owner, *service.fs)));
    }
    if (auto saved = library::save_step_json(root, guide_id, step, *service.fs); !saved) {
        if (own_note) library::step_came_back(root, guide_id, *step_id, *service.fs);  // it did not
        return from_store(std::move(saved));
    }
    if (own_note) {
        auto cleared = library::clear_delete_note_for_session(root, guide_id, *step_id, locks.session(), *service.fs);
        // Quitting, the step is saved all the same, and so is the answer.
        if (!cleared && !library::file_writes_closed()) return from_store(std::move(cleared));
        library::step_came_back(root, guide_id, *step_id, *service.fs);
    }
    return {};
}

std::expected<void, CommandError> delete_step_work(LibraryService& service, UserCell& user,
                                                   const library::LockService& locks, std::string_view library_id,
                                                   std::string_view guide_id, std::string_view step_id) {
    const library::LockOwner owner = make_lock_owner(locks, current_author_name(user));
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    PAVIX_TRY(require_edit_lock(root, guide_id, locks, *service.fs));
    return from_store(library::delete_step(root, guide_id, step_id, owner, *service.fs));
}

namespace {

// save_guide_work or save_step_work.
using SaveWork = std::expected<void, CommandError> (*)(LibraryService&, const library::LockService&, std::string_view,
                                                       std::string_view, const json::Value&);

// The two save commands: the library, the guide and the document under `document_key`.
void run_save(framework::Invoke& call, std::string_view document_key, SaveWork work) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto document = PAVIX_READ_CALL(call, framework::arg<json::Value>(call, document_key));
    respond_null(call.responder, work(service, *locks.locks, library_id, guide_id, document));
}

}  // namespace

void library_save_guide(framework::Invoke& call) { run_save(call, "guide", &save_guide_work); }

void library_save_step(framework::Invoke& call) { run_save(call, "step", &save_step_work); }

void library_delete_step(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    User& user = *PAVIX_READ_CALL(call, framework::service<User>(call, "user"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto step_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "stepId"));
    respond_null(call.responder, delete_step_work(service, *user.cell, *locks.locks, library_id, guide_id, step_id));
}

}  // namespace pavix::app
