#pragma once
// LibraryService: the list of libraries (loaded by open_library_registry on
// first use, never at start), the User cell, and what the library commands take from outside:
// the recorder's library folder and the writer of the recorder preferences
// (make_library_service in recorder/preferences.h wires both), the clock and
// the file system.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pavix/library/drafts/run_drafts.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/util/library_registry.h"
#include "pavix/platform/clock.h"
#include "system/command_error.h"
#include "system/user.h"

namespace pavix::app {

struct LibraryRegistryCell {
    std::mutex mutex;                                  // taken before the recorder core's and the User's
    std::optional<library::LibraryRegistry> registry;  // absent until the first library command needs it
};

// Saves the recorder preferences (the display name and the default library
// folder move together) and makes them the values in use; the error a
// command answers otherwise.
using RecorderPreferencesWriter = std::function<std::expected<void, CommandError>(const RecorderPreferences&)>;

struct LibraryService {
    std::shared_ptr<LibraryRegistryCell> registry = std::make_shared<LibraryRegistryCell>();
    std::shared_ptr<UserCell> user;
    // The recorder's library folder (where new guides go), read under the
    // recorder core's mutex; nothing before setup.
    std::function<std::optional<std::filesystem::path>()> library_folder;
    RecorderPreferencesWriter save_preferences;
    const platform::Clock* clock = &platform::system_clock();  // lock sightings, new guides, clean-up ages
    library::FileSystem* fs = &library::default_file_system();
    // The drafts this run wrote, each merged into the next of its guide.
    std::shared_ptr<library::RunDrafts> drafts = std::make_shared<library::RunDrafts>();
};

// --- The list of libraries ----------------------------------------------------

// The list of libraries, held under the registry mutex for as long as this
// lives. Take it only for the lookup or the change itself, never around a
// command's own file work.
class HeldLibraryRegistry {
public:
    HeldLibraryRegistry(std::unique_lock<std::mutex> lock, library::LibraryRegistry& registry)
        : lock_(std::move(lock)), registry_(&registry) {}
    [[nodiscard]] library::LibraryRegistry& registry() const { return *registry_; }

private:
    std::unique_lock<std::mutex> lock_;
    library::LibraryRegistry* registry_;
};

// The service's one loading step, which every command that needs the list
// takes first (itself or through library_root_for_id); start-up loads
// nothing. Takes the registry mutex and, when this is the first use of the
// run, loads the list: notReady "The library folder is not initialized."
// until setup has given the User its app-data folder and the recorder its
// library folder; the store's errors of load_library_registry; then the
// organisation policy's libraries are applied (markers written, the default
// library and the recorder preferences set). After a refusal nothing is
// kept, so the next command tries again.
[[nodiscard]] std::expected<HeldLibraryRegistry, CommandError> open_library_registry(LibraryService& service);

// Adds the organisation policy's libraries to a freshly loaded list (a folder
// that is missing now is added by the first load of a later run) and makes
// its default library the default, saving the recorder preferences with that
// folder first. Every problem is logged at Warn and the load goes on.
void apply_policy_libraries(library::LibraryRegistry& registry, LibraryService& service);

// The text two policy folders are compared by, the same as for any two
// library folders: the path as text (lossily decoded), trailing "\" and "/"
// removed, "/" made "\", fully lower-cased. "C:/Shared/Guides" is the
// policy's "C:\Shared\Guides".
[[nodiscard]] std::string policy_folder_key(const std::filesystem::path& folder);
[[nodiscard]] bool same_policy_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Saves the recorder preferences with the current display name and `folder`.
[[nodiscard]] std::expected<void, CommandError> save_library_folder_preference(LibraryService& service,
                                                                               const std::filesystem::path& folder);

// Copies taken under the User's or the recorder core's mutex.
[[nodiscard]] std::optional<std::filesystem::path> library_app_folder(UserCell& user);
[[nodiscard]] std::optional<std::filesystem::path> recorder_library_folder(const LibraryService& service);

}  // namespace pavix::app
