#include "updates/update_service.h"

#include "pavix/framework/app.h"

namespace pavix::app {

std::unique_lock<std::mutex> lock_updates_folder(framework::App& app) {
    const auto* service = app.try_state<UpdateService>();
    return service ? std::unique_lock(*service->folder_mutex) : std::unique_lock<std::mutex>();
}

}  // namespace pavix::app
