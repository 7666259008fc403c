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

namespace pavix::framework {
class App;
}

namespace pavix::app {

// Setup's hand-over of a downloaded update to its installer: true when the
// new version has been started and this process must end at once with exit
// code 0. The self-update module fills this in; until then nothing is ever
// pending.
[[nodiscard]] bool hand_over_downloaded_update(framework::App& app);

}  // namespace pavix::app
