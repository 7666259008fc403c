#pragma once
// LibraryService: the library registry (loaded on first use, never at
// start), the User cell and the recorder's handles.

#include <memory>
#include <mutex>

#include "recorder/mod.h"
#include "user.h"

namespace pavix::app {

// The list of libraries; defined with the library commands.
struct LibraryRegistry;

struct LibraryRegistryCell {
    std::mutex mutex;
    std::shared_ptr<LibraryRegistry> registry;  // absent until the first library command needs it
};

struct LibraryService {
    std::shared_ptr<LibraryRegistryCell> registry = std::make_shared<LibraryRegistryCell>();
    std::shared_ptr<UserCell> user;
    RecorderService recorder;
};

}  // namespace pavix::app
