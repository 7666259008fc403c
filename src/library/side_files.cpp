#include "library/side_files.h"

#include "library/frame.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/library/guides/delete_notes.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

bool is_guide_lock(const json::Value& lock) { return lock.is_object() && lock["password"].as_string() != nullptr; }

}  // namespace

std::expected<void, CommandError> write_guide_history(LibraryService& service, std::string_view library_id,
                                                      std::string_view guide_id, const json::Value& history) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    if (!history.is_object()) return std::unexpected(CommandError{"invalidRequest", "That isn't a guide history."});
    const path folder = PAVIX_TRY(from_store(library::resolve_guide_folder(root, guide_id, *service.fs)));
    return from_store(library::write_json_atomically_within(folder / "history.json", history,
                                                            library::kSmallJsonFileLimit, *service.fs));
}

std::expected<void, CommandError> write_guide_password_lock(LibraryService& service, std::string_view library_id,
                                                            std::string_view guide_id,
                                                            const std::optional<json::Value>& lock) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const path folder = PAVIX_TRY(from_store(library::resolve_guide_folder(root, guide_id, *service.fs)));
    const path file = folder / "password-lock.json";
    if (!lock || lock->is_null()) return from_store(library::remove_file_if_exists(file, *service.fs));
    if (!is_guide_lock(*lock)) return std::unexpected(CommandError{"invalidRequest", "That isn't a guide lock."});
    return from_store(library::write_json_atomically_within(file, *lock, library::kSmallJsonFileLimit, *service.fs));
}

void library_write_guide_history(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto history = PAVIX_READ_CALL(call, framework::arg<json::Value>(call, "history"));
    respond_null(call.responder, write_guide_history(service, library_id, guide_id, history));
}

void library_write_guide_lock(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto lock = PAVIX_READ_CALL(call, framework::arg<std::optional<json::Value>>(call, "lock"));
    respond_null(call.responder, write_guide_password_lock(service, library_id, guide_id, lock));
}

}  // namespace pavix::app
