#pragma once
// UpdateService: the update found by the last update check, if any.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pavix::app {

struct FoundUpdate {
    std::string version;
};

struct UpdateService {
    struct Cell {
        std::mutex mutex;
        std::optional<FoundUpdate> found;
    };
    std::shared_ptr<Cell> cell = std::make_shared<Cell>();
};

}  // namespace pavix::app
