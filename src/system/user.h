#pragma once
// User: the author identity shared by several services. One cell is shared
// by the managed User, RecorderService and LibraryService, so a name or folder
// set through one is seen through the others.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace pavix::app {

struct UserRecord {
    std::string display_name;                              // the author named in versions, drafts, comments, locks
    std::optional<std::filesystem::path> app_data_folder;  // base of the library registry and "recordings"
};

// The record behind its mutex. Lock order: the recorder core's mutex before
// this one.
struct UserCell {
    std::mutex mutex;
    UserRecord record;
};

// Replaces the display name under the cell's lock.
inline void set_user_display_name(UserCell& user, std::string name) {
    std::scoped_lock lock(user.mutex);
    user.record.display_name = std::move(name);
}

// The display name exactly as the User holds it ("" when none is set).
[[nodiscard]] inline std::string current_author_name(UserCell& user) {
    std::scoped_lock lock(user.mutex);
    return user.record.display_name;
}

// The recorder preferences ("recorder-settings.json"): the display name and
// the library folder that new guides go to, which move together.
struct RecorderPreferences {
    std::string display_name;
    std::string library_folder;
    bool operator==(const RecorderPreferences&) const = default;
};

struct User {
    std::shared_ptr<UserCell> cell = std::make_shared<UserCell>();
};

}  // namespace pavix::app
