#include "library/edit_lock_session.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "library/library_service.h"
#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/locks/lock_refresher.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/thread.h"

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

bool give_back_edit_locks(const std::shared_ptr<library::LockService>& locks, library::FileSystem& fs,
                          std::chrono::steady_clock::time_point until) {
    const auto log = framework::logger(library::kLocksLogTarget);
    library::close_file_writes();
    if (!library::wait_for_write_calls(until)) {
        log->warn("the edit locks stay: a file change is still under way");
        return true;
    }
    std::vector<library::HeldLock> held = locks->held_locks();
    if (held.empty()) return true;

    // On a thread of its own, so that a library folder that hangs keeps no
    // more than the time left.
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    auto release = platform::spawn_named_thread("zuvrak-unlock", 0, [locks, &fs, held = std::move(held), done] {
        const library::FinalWrites final_writes;
        for (const library::HeldLock& guide : held) {
            auto released = locks->release(guide.library_folder, guide.library_id, guide.guide_id, fs);
            if (!released && released.error().kind() != library::LibraryError::Kind::GuideNotFound)
                framework::logger(library::kLocksLogTarget)
                    ->warn("couldn't give back the edit lock of guide {}: {}", guide.guide_id,
                           released.error().message());
        }
        std::scoped_lock lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    });
    if (!release) {
        log->warn("the edit locks stay: {}", release.error().message());
        return true;
    }
    std::unique_lock lock(done->mutex);
    if (done->changed.wait_until(lock, until, [&] { return done->done; })) {
        lock.unlock();
        release->join();
        return true;
    }
    log->warn("the edit locks not given back by the end stay");
    release->detach();
    return false;
}

bool give_back_edit_locks(framework::App& app, std::chrono::steady_clock::time_point until) {
    const EditLockSession* session = app.try_state<EditLockSession>();
    const LibraryService* library = app.try_state<LibraryService>();
    if (session == nullptr || library == nullptr) return true;
    return give_back_edit_locks(session->locks, *library->fs, until);
}

void start_lock_refresher(framework::App& app) {
    std::thread([&app] { lock_refresher_thread_main(app); }).detach();
}

}  // namespace pavix::app
