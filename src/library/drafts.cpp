#include "library/drafts.h"

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/library/drafts/drafts.h"
#include "pavix/library/guides/delete_notes.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/schema/field_checks.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

CommandError invalid_draft_id() { return library_error_to_command_error(library::LibraryError::invalid_id("draft")); }

bool is_draft_document(const json::Value& draft) {
    return draft.is_object() && draft["guide"].is_object() && draft["steps"].is_array();
}

std::expected<std::string, CommandError> list_drafts_work(LibraryService& service, std::string_view library_id,
                                                          std::string_view guide_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const auto drafts = PAVIX_TRY(from_store(library::list_drafts(root, guide_id, *service.fs)));
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_array();
        for (const library::DraftInfo& draft : drafts) {
            writer.begin_object()
                .key("id")
                .string(draft.id)
                .key("by")
                .string(draft.by)
                .key("at")
                .string(draft.at)
                .key("stepCount")
                .integer(draft.step_count)
                .end_object();
        }
        writer.end_array();
    });
}

}  // namespace

std::expected<void, CommandError> save_draft(LibraryService& service, UserCell& user, const library::LockService& locks,
                                             std::string_view library_id, std::string_view guide_id,
                                             const json::Value& draft) {
    const library::LockOwner owner = make_lock_owner(locks, current_author_name(user));
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const std::string& draft_id = locks.session();
    if (!library::is_valid_id(draft_id)) return std::unexpected(invalid_draft_id());
    if (!is_draft_document(draft)) {
        return std::unexpected(CommandError{"invalidRequest", "A draft needs the guide and its steps."});
    }
    // A draft keeps edits that could not go into the guide, so it is stored
    // as the page sent it, whatever a guide's checks would say of it; only its
    // size is held to what the list can read back. Turning it into a guide
    // (draft to copy) checks it then. A later draft of the run carries the
    // earlier one's words.
    return from_store(
        service.drafts->save(root, guide_id, draft_id, owner.name, draft["guide"], draft["steps"], *service.fs));
}

std::expected<void, CommandError> discard_draft(LibraryService& service, std::string_view library_id,
                                                std::string_view guide_id, std::string_view draft_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const path folder = PAVIX_TRY(from_store(library::resolve_guide_folder(root, guide_id, *service.fs)));
    if (!library::is_valid_id(draft_id)) return std::unexpected(invalid_draft_id());
    return from_store(
        library::remove_file_if_exists(folder / "drafts" / (std::string(draft_id) + ".json"), *service.fs));
}

void library_save_draft(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    User& user = *PAVIX_READ_CALL(call, framework::service<User>(call, "user"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto draft = PAVIX_READ_CALL(call, framework::arg<json::Value>(call, "draft"));
    respond_null(call.responder, save_draft(service, *user.cell, *locks.locks, library_id, guide_id, draft));
}

void library_list_drafts(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    respond_json_text(call.responder, list_drafts_work(service, library_id, guide_id));
}

void library_discard_draft(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto draft_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "draftId"));
    respond_null(call.responder, discard_draft(service, library_id, guide_id, draft_id));
}

}  // namespace pavix::app
