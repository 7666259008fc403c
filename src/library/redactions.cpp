#include "library/redactions.h"

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "ocr/ocr_cache.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"

namespace pavix::app {

std::expected<std::uint64_t, CommandError> apply_redactions_work(LibraryService& service,
                                                                 const library::LockService& locks,
                                                                 std::string_view library_id, std::string_view guide_id,
                                                                 const library::BeforeOriginalDeleted& before_delete) {
    const std::filesystem::path root = PAVIX_TRY(library_root_for_id(service, library_id));
    PAVIX_TRY(require_edit_lock(root, guide_id, locks, *service.fs));
    const library::LockOwner owner = make_lock_owner(locks, service.user ? current_author_name(*service.user) : "");
    return from_store(library::apply_redactions(root, guide_id, *service.fs, before_delete, &owner));
}

void library_apply_redactions(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto burned =
        apply_redactions_work(service, *locks.locks, library_id, guide_id, forget_cached_readings(*call.app));
    if (!burned) return reject(call.responder, burned.error());
    call.responder.resolve(json::Value(*burned));
}

}  // namespace pavix::app
