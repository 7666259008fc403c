#pragma once
// EditLockSession: this run's lock session, the edit locks it holds and the
// foreign locks it has seen (the store's library::LockService, shared so that
// the managed value can be moved into the framework), and the wiring of the
// edit-lock refresher to the application: its service lookup and the event
// "library:lock-lost" sent to every window.

#include <memory>
#include <string>
#include <string_view>

#include "pavix/library/locks/lock_service.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

struct EditLockSession {
    // The session (32 lower-case hexadecimal digits) is made here, once per run.
    std::shared_ptr<library::LockService> locks = std::make_shared<library::LockService>();

    [[nodiscard]] const std::string& session_id() const { return locks->session(); }
};

// This run's lock service from the framework's managed state, or nothing when
// it is not (yet) managed.
[[nodiscard]] library::LockService* lock_service_state(framework::App& app);

// Sends the store's events to every window of the application.
class AppEventEmitter final : public library::EventEmitter {
public:
    explicit AppEventEmitter(framework::App& app) : app_(app) {}
    void emit(std::string_view event, std::string payload_json) override;

private:
    framework::App& app_;
};

// The refresher loop over the application's lock service; never returns.
[[noreturn]] void run_lock_refresher(framework::App& app);

// The refresher thread's entry.
void lock_refresher_thread_main(framework::App& app);

// Starts the refresher on a thread of its own (unnamed, never joined: it
// sleeps between passes and ends with the process). Setup calls this once.
void start_lock_refresher(framework::App& app);

}  // namespace pavix::app
