#pragma once
// User: the author identity shared by several services. One cell is shared
// by the managed User, RecorderService and LibraryService, so a name or folder
// set through one is seen through the others.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

struct User {
    std::shared_ptr<UserCell> cell = std::make_shared<UserCell>();
};

}  // namespace pavix::app
