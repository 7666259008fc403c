#pragma once
// LibraryService: the list of libraries (loaded on first use, never at
// start), the User cell, the recorder's handles, and what the library
// commands take from outside: the writer of the recorder preferences, the
// clock and the file system.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "command_error.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_registry.h"
#include "pavix/platform/clock.h"
#include "recorder/mod.h"
#include "recorder/preferences.h"
#include "user.h"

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
    RecorderService recorder;
    RecorderPreferencesWriter save_preferences;
    const platform::Clock* clock = &platform::system_clock();  // lock sightings, new guides, clean-up ages
    library::FileSystem* fs = &library::default_file_system();
};

// The service over the recorder's handles, its preferences saved by
// save_recorder_preferences.
[[nodiscard]] LibraryService make_library_service(const RecorderService& recorder);

}  // namespace pavix::app
