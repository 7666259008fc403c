#include "library/edit_lock_session.h"

#include <stop_token>
#include <thread>

#include "pavix/framework/app.h"
#include "pavix/library/locks/lock_refresher.h"
#include "pavix/platform/clock.h"

namespace pavix::app {

library::LockService* lock_service_state(framework::App& app) {
    EditLockSession* service = app.try_state<EditLockSession>();
    return service != nullptr ? service->locks.get() : nullptr;
}

void AppEventEmitter::emit(std::string_view event, std::string payload_json) {
    app_.emit(event, std::move(payload_json));
}

void run_lock_refresher(framework::App& app) {
    AppEventEmitter events(app);
    library::LockRefresher refresher([&app] { return lock_service_state(app); }, events, platform::system_clock());
    const std::stop_source never;  // the refresher has no stop signal
    for (;;) refresher.run(never.get_token());
}

void lock_refresher_thread_main(framework::App& app) { run_lock_refresher(app); }

void start_lock_refresher(framework::App& app) {
    std::thread([&app] { lock_refresher_thread_main(app); }).detach();
}

}  // namespace pavix::app
