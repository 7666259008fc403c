#pragma once
// EditLockSession: this run's lock session, the edit locks it holds and the
// foreign locks it has seen (the store's library::LockService, shared so that
// the managed value can be moved into the framework), and the wiring of the
// edit-lock refresher to the application: its service lookup and the event
// "library:lock-lost" sent to every window.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "pavix/library/fs/file_system.h"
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

// Gives back, as the application ends, every edit lock this run still
// holds (the page gave back what it could; a signal or a hang leaves the
// rest): file writes are closed first, so that nothing more is written
// under the locks (the refresher's rewrites included), and the locks go
// only once the last change that got through before has landed. All of it
// by `until`: a lock whose turn has not come by then stays, and others take
// it once it is stale. Answers false when a release is still at work: the
// process must then end without running its destructors. Writes stay
// closed.
[[nodiscard]] bool give_back_edit_locks(const std::shared_ptr<library::LockService>& locks, library::FileSystem& fs,
                                        std::chrono::steady_clock::time_point until);

// The same for the application's own lock service and library file system;
// the application's end gives them at least kLocksGoBackWithin.
inline constexpr std::chrono::milliseconds kLocksGoBackWithin{300};
[[nodiscard]] bool give_back_edit_locks(framework::App& app, std::chrono::steady_clock::time_point until);

// Starts the refresher on a thread of its own (unnamed, never joined: it
// sleeps between passes and ends with the process). Setup calls this once.
void start_lock_refresher(framework::App& app);

}  // namespace pavix::app
