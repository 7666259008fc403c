#include "library/registration.h"

#include "library/frame.h"
#include "library/library_list.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "system/policy.h"
#include "system/shell_open.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

CommandError set_by_policy() {
    return {"setByPolicy", "Your organisation manages this setting, so it can't be changed here."};
}

// A library as the list held it when it changed, with the default id of that moment.
struct ChangedLibrary {
    library::LibraryEntry entry;
    std::string default_id;
};

std::expected<std::string, CommandError> entry_reply(const ChangedLibrary& changed, library::FileSystem& fs) {
    if (!library_path_is_text(changed.entry.path)) {
        return std::unexpected(CommandError{"storageError", "path contains invalid UTF-8 characters"});
    }
    return json::compact_text([&](json::Writer& writer) {
        serialize_library_list_entry(writer, build_library_list_entry(changed.entry, changed.default_id, fs));
    });
}

std::expected<ChangedLibrary, CommandError> set_default_work(LibraryService& service, std::string_view library_id) {
    if (organisation_policy().default_library) return std::unexpected(set_by_policy());
    const HeldLibraryRegistry held = PAVIX_TRY(open_library_registry(service));
    library::LibraryRegistry& registry = held.registry();
    const library::LibraryEntry entry = PAVIX_TRY(from_store(library::find_library_entry(registry, library_id)));
    const std::optional<path> previous = recorder_library_folder(service);
    PAVIX_TRY(save_library_folder_preference(service, entry.path));
    auto set = library::set_default_library(registry, library_id, *service.fs);
    if (!set) {
        // The preferences follow the list: back to the folder they held.
        if (previous) (void)save_library_folder_preference(service, *previous);
        return std::unexpected(library_error_to_command_error(set.error()));
    }
    return ChangedLibrary{std::move(*set), registry.default_id};
}

std::expected<void, CommandError> remove_work(LibraryService& service, std::string_view library_id) {
    const HeldLibraryRegistry held = PAVIX_TRY(open_library_registry(service));
    PAVIX_TRY(refuse_policy_library(held.registry(), library_id));
    return from_store(library::remove_library(held.registry(), library_id, *service.fs));
}

std::expected<ChangedLibrary, CommandError> rename_work(LibraryService& service, std::string_view library_id,
                                                        std::string_view name) {
    const HeldLibraryRegistry held = PAVIX_TRY(open_library_registry(service));
    PAVIX_TRY(refuse_policy_library(held.registry(), library_id));
    library::LibraryEntry entry =
        PAVIX_TRY(from_store(library::rename_library(held.registry(), library_id, name, *service.fs)));
    return ChangedLibrary{std::move(entry), held.registry().default_id};
}

std::expected<ChangedLibrary, CommandError> add_work(LibraryService& service, std::string_view name,
                                                     std::string_view folder) {
    const HeldLibraryRegistry held = PAVIX_TRY(open_library_registry(service));
    library::LibraryEntry entry =
        PAVIX_TRY(from_store(library::add_library(held.registry(), name, path(folder), *service.fs)));
    return ChangedLibrary{std::move(entry), held.registry().default_id};
}

std::expected<void, CommandError> open_folder_work(LibraryService& service, std::string_view library_id) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    return open_folder_in_explorer(root);
}

// Answers the changed library's entry, built once the list's mutex is released.
void respond_changed_library(framework::Invoke& call, LibraryService& service,
                             const std::expected<ChangedLibrary, CommandError>& changed) {
    if (!changed) return reject(call.responder, changed.error());
    respond_json_text(call.responder, entry_reply(*changed, *service.fs));
}

}  // namespace

std::expected<void, CommandError> refuse_policy_library(const library::LibraryRegistry& registry,
                                                        std::string_view library_id) {
    const library::LibraryEntry entry = PAVIX_TRY(from_store(library::find_library_entry(registry, library_id)));
    if (is_policy_library_folder(entry.path)) return std::unexpected(set_by_policy());
    return {};
}

void library_set_default_library(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    respond_changed_library(call, service, set_default_work(service, library_id));
}

void library_remove_library(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    respond_null(call.responder, remove_work(service, library_id));
}

void library_rename_library(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto name = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "name"));
    respond_changed_library(call, service, rename_work(service, library_id, name));
}

void library_add_library(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto name = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "name"));
    const auto folder = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "path"));
    respond_changed_library(call, service, add_work(service, name, folder));
}

void library_open_folder(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    respond_null(call.responder, open_folder_work(service, library_id));
}

}  // namespace pavix::app
