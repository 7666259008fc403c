#include "library/conflicts.h"

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"

namespace pavix::framework {

// A choice reads by its name; any other value is the framework's argument error.
template <>
struct ArgType<library::ConflictChoice> {
    static std::expected<library::ConflictChoice, json::Error> read(const json::Value& value) {
        return app::conflict_choice_words().read(value);
    }
};

}  // namespace pavix::framework

namespace pavix::app {

namespace {

using std::filesystem::path;

std::expected<std::string, CommandError> list_conflicts_work(LibraryService& service, std::string_view library_id,
                                                             std::string_view guide_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const auto conflicts = PAVIX_TRY(from_store(library::list_conflicts(root, guide_id, *service.fs)));
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_array();
        for (const library::GuideConflict& conflict : conflicts) library::write_guide_conflict(writer, conflict);
        writer.end_array();
    });
}

std::expected<void, CommandError> resolve_conflict_work(LibraryService& service, const library::LockService& locks,
                                                        std::string_view library_id, std::string_view guide_id,
                                                        std::string_view key, library::ConflictChoice choice) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    PAVIX_TRY(require_edit_lock(root, guide_id, locks, *service.fs));
    return from_store(library::settle_conflict(root, guide_id, key, choice, *service.fs));
}

}  // namespace

const json::Vocabulary<library::ConflictChoice>& conflict_choice_words() {
    static const json::Vocabulary<library::ConflictChoice> words{
        {"keepOurs", library::ConflictChoice::keep_ours},
        {"keepTheirs", library::ConflictChoice::keep_theirs},
        {"keepBoth", library::ConflictChoice::keep_both},
    };
    return words;
}

void library_list_conflicts(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    respond_json_text(call.responder, list_conflicts_work(service, library_id, guide_id));
}

void library_resolve_conflict(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto key = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "conflict"));
    const auto choice = PAVIX_READ_CALL(call, framework::arg<library::ConflictChoice>(call, "choice"));
    respond_null(call.responder, resolve_conflict_work(service, *locks.locks, library_id, guide_id, key, choice));
}

}  // namespace pavix::app
