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
    // Held over all work in the updates folder: the download's look at what
    // waits and its storing, and a whole installation, so that neither sees
    // the other half done.
    std::shared_ptr<std::mutex> folder_mutex = std::make_shared<std::mutex>();
    // The time-outs and size cap of the check and the download.
    HttpLimits limits;
};

}  // namespace pavix::app

namespace pavix::framework {
class App;
}

namespace pavix::app {

// The lock of the managed UpdateService's updates folder; an empty lock when
// the application manages none.
[[nodiscard]] std::unique_lock<std::mutex> lock_updates_folder(framework::App& app);

}  // namespace pavix::app
