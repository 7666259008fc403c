#pragma once
// UpdateService: the update found by the last update check, if any. Only
// updates_check replaces it (emptied by a check that finds nothing);
// updates_download copies it. The mutex is held only to read or replace it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "updates/http.h"

namespace pavix::app {

// The release the last successful check found newer than the running version.
struct FoundUpdate {
    std::string version;  // normalised semantic version, no leading "v"
    std::optional<std::string> notes;
    std::optional<std::int64_t> published;  // whole seconds since 1970-01-01T00:00:00Z
    std::string download_url;
    std::string signature;  // base64 of the minisign signature file of the download

    friend bool operator==(const FoundUpdate&, const FoundUpdate&) = default;
};

struct UpdateService {
    struct Cell {
        std::mutex mutex;
        std::optional<FoundUpdate> found;
    };
    std::shared_ptr<Cell> cell = std::make_shared<Cell>();
    // The time-outs and size cap of the check and the download.
    HttpLimits limits;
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
