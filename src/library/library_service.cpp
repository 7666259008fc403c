#include "library/library_service.h"

#include <fmt/format.h>

#include <algorithm>

#include "library/frame.h"
#include "pavix/base/ascii.h"
#include "pavix/base/try.h"
#include "pavix/framework/plugins/log.h"
#include "system/policy.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

CommandError library_not_ready() { return {"notReady", "The library folder is not initialized."}; }

void policy_warning(std::string_view message) { framework::logger(kLibraryLogTarget)->warn("{}", message); }

// The listed library the policy's DefaultLibrary names: by name (ASCII case
// ignored), else by folder, each library tried both ways before the next.
const library::LibraryEntry* policy_default_entry(const library::LibraryRegistry& registry, std::string_view value) {
    for (const library::LibraryEntry& entry : registry.entries) {
        if (base::eq_ignore_ascii_case(entry.name, value) || same_policy_folder(entry.path, path(value))) return &entry;
    }
    return nullptr;
}

void apply_policy_default(library::LibraryRegistry& registry, LibraryService& service, std::string_view value) {
    const library::LibraryEntry* entry = policy_default_entry(registry, value);
    if (entry == nullptr) return policy_warning(fmt::format("policy: default library not found: {}", value));
    if (entry->id == registry.default_id) return;
    const std::optional<path> previous = recorder_library_folder(service);
    // While a recording runs the preferences cannot change, and the default
    // must not move without them: it stays as it is, silently.
    if (!save_library_folder_preference(service, entry->path)) return;
    const std::string id = entry->id;
    if (auto set = library::set_default_library(registry, id, *service.fs); !set) {
        policy_warning(fmt::format("policy: default library not set: {}", set.error().message()));
        if (previous) (void)save_library_folder_preference(service, *previous);
    }
}

}  // namespace

std::expected<HeldLibraryRegistry, CommandError> open_library_registry(LibraryService& service) {
    std::unique_lock lock(service.registry->mutex);
    std::optional<library::LibraryRegistry>& held = service.registry->registry;
    if (!held) {
        const auto app_data = service.user ? library_app_folder(*service.user) : std::nullopt;
        if (!app_data) return std::unexpected(library_not_ready());
        const auto default_folder = recorder_library_folder(service);
        if (!default_folder) return std::unexpected(library_not_ready());
        auto loaded = library::load_library_registry(*app_data, *default_folder, *service.fs, *service.clock);
        if (!loaded) return std::unexpected(library_error_to_command_error(loaded.error()));
        apply_policy_libraries(*loaded, service);
        held = std::move(*loaded);
    }
    return HeldLibraryRegistry(std::move(lock), *held);
}

void apply_policy_libraries(library::LibraryRegistry& registry, LibraryService& service) {
    const OrganisationPolicy& policy = organisation_policy();
    std::size_t number = 0;
    for (const PolicyLibrary& deployed : policy.libraries) {
        ++number;
        const path folder(deployed.path);
        const bool listed = std::ranges::any_of(registry.entries, [&](const library::LibraryEntry& entry) {
            return same_policy_folder(entry.path, folder);
        });
        if (listed) continue;
        const auto found = service.fs->metadata(folder);
        if (!found || found->kind != library::FileKind::folder) {
            policy_warning(fmt::format("policy: library {} folder not found yet", number));
            continue;
        }
        if (auto added = library::add_library(registry, deployed.name, folder, *service.fs); !added)
            policy_warning(fmt::format("policy: library not added: {}", added.error().message()));
    }
    if (policy.default_library) apply_policy_default(registry, service, *policy.default_library);
}

std::string policy_folder_key(const path& folder) { return library::library_path_key(folder); }

bool same_policy_folder(const path& a, const path& b) { return policy_folder_key(a) == policy_folder_key(b); }

std::expected<void, CommandError> save_library_folder_preference(LibraryService& service, const path& folder) {
    if (!service.save_preferences) return std::unexpected(CommandError{"notReady", "The recorder is not initialized."});
    const std::string name = service.user ? current_author_name(*service.user) : std::string();
    return service.save_preferences(RecorderPreferences{name, library::path_text(folder)});
}

std::optional<path> library_app_folder(UserCell& user) {
    std::scoped_lock lock(user.mutex);
    return user.record.app_data_folder;
}

std::optional<path> recorder_library_folder(const LibraryService& service) {
    return service.library_folder ? service.library_folder() : std::nullopt;
}

}  // namespace pavix::app
