#include "library/version_restore.h"

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/library/guides/versions.h"

namespace pavix::app {

std::expected<std::string, CommandError> restore_version_work(LibraryService& service, UserCell& user,
                                                              const library::LockService& locks,
                                                              std::string_view library_id, std::string_view guide_id,
                                                              std::string_view version_id) {
    const library::LockOwner owner = make_lock_owner(locks, current_author_name(user));
    const std::filesystem::path root = PAVIX_TRY(library_root_for_id(service, library_id));
    PAVIX_TRY(require_edit_lock(root, guide_id, locks, *service.fs));
    const library::GuideWithSteps restored =
        PAVIX_TRY(from_store(library::restore_version(root, guide_id, version_id, owner, *service.fs)));
    return serialize_guide_with_steps(restored.guide, restored.steps);
}

void library_restore_version(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    User& user = *PAVIX_READ_CALL(call, framework::service<User>(call, "user"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto version_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "versionId"));
    respond_json_text(call.responder,
                      restore_version_work(service, *user.cell, *locks.locks, library_id, guide_id, version_id));
}

}  // namespace pavix::app
