#include "library/copy_move.h"

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/library/guides/guide_folders.h"

namespace pavix::app {

using std::filesystem::path;

std::expected<library::GuideSummary, CommandError> copy_guide(LibraryService& service, std::string_view from_library_id,
                                                              std::string_view guide_id,
                                                              std::string_view to_library_id) {
    const path target = PAVIX_TRY(library_root_for_id(service, to_library_id));
    const path source = PAVIX_TRY(library_root_for_id(service, from_library_id));
    return from_store(library::copy_guide_to_library(source, guide_id, target, *service.fs, *service.clock));
}

std::expected<library::GuideSummary, CommandError> move_guide(LibraryService& service,
                                                              const library::LockService& locks,
                                                              std::string_view from_library_id,
                                                              std::string_view guide_id,
                                                              std::string_view to_library_id) {
    const path target = PAVIX_TRY(library_root_for_id(service, to_library_id));
    const path source = PAVIX_TRY(library_root_for_id(service, from_library_id));
    PAVIX_TRY(require_edit_lock(source, guide_id, locks, *service.fs));
    const library::LockOwner owner = make_lock_owner(locks, service.user ? current_author_name(*service.user) : "");
    return from_store(library::move_guide_to_library(source, guide_id, target, owner, *service.fs, *service.clock));
}

void library_copy_guide(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto from = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "fromLibraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto to = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "toLibraryId"));
    respond_guide_summary(call.responder, copy_guide(service, from, guide_id, to));
}

void library_move_guide(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto from = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "fromLibraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto to = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "toLibraryId"));
    respond_guide_summary(call.responder, move_guide(service, *locks.locks, from, guide_id, to));
}

}  // namespace pavix::app
