#include "pavix/library/locks/lock_refresher.h"

#include <fmt/format.h>

#include <condition_variable>
#include <exception>
#include <mutex>

#include "pavix/library/guides/guides.h"
#include "pavix/library/util/timestamp.h"
#include "pavix/platform/log.h"

namespace pavix::library {

namespace {

// The time-stamp text of a wall-clock reading; empty when it has no text form.
std::string timestamp_text_at(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto nanos = duration_cast<nanoseconds>(time - seconds).count();
    auto text = format_timestamp(DateTime::from_utc(seconds, static_cast<std::uint32_t>(nanos)));
    return text ? std::move(*text) : std::string();
}

template <class... Args>
void log_line(platform::LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
    platform::log(level, kLocksLogTarget, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace

LockRefresher::LockRefresher(ServiceLookup service, EventEmitter& events, const platform::Clock& clock, FileSystem& fs)
    : service_(std::move(service)), events_(events), clock_(clock), fs_(fs) {}

void LockRefresher::refresh_held_locks() {
    LockService* service = service_();
    if (service == nullptr) return;
    for (const HeldLock& held : service->held_locks()) refresh(*service, held);
}

void LockRefresher::refresh(LockService& service, const HeldLock& held) {
    const auto warn = [&](const LibraryError& error) {
        log_line(platform::LogLevel::warn, "heartbeat for {} failed: {}", held.guide_id, error.message());
    };
    const auto folder = resolve_guide_folder(held.library_folder, held.guide_id, fs_);
    if (!folder) return warn(folder.error());

    // Decide from a reading taken right before the write, and only for a
    // guide that is still held: a guide released since the pass copied the
    // set must not get its lock back.
    if (!service.is_held(held)) return;
    const Path lock_file = edit_lock_path(*folder);
    const LockFileReading reading = read_edit_lock(lock_file, fs_);
    EditLock next;
    switch (reading.state) {
        case LockFileReading::State::unreadable:
            // It may well still be there: writing a fresh lock over a file we
            // cannot see could hide another session's take-over.
            return warn(LibraryError(*reading.error));
        case LockFileReading::State::held:
            if (reading.lock.session != service.session()) {
                service.forget_held_lock(held.library_id, held.guide_id);
                log_line(platform::LogLevel::info, "Someone else took over editing guide {}", held.guide_id);
                events_.emit(kLockLostEvent, lock_lost_payload(held.library_id, held.guide_id, reading.lock));
                return;
            }
            next = reading.lock;
            ++next.counter;  // wraps at 2^64 by unsigned arithmetic
            break;
        case LockFileReading::State::none:
            next = EditLock{.name = {},
                            .pc = {},
                            .session = service.session(),
                            .counter = 0,
                            .since = timestamp_text_at(clock_.system_now())};
            break;
    }
    if (auto written = write_edit_lock(lock_file, next, fs_); !written) return warn(written.error());

    // Released while we wrote: the release may have deleted the file before
    // our write landed, so take our lock away again.
    if (!service.is_held(held)) (void)release_edit_lock(held.library_folder, held.guide_id, service.session(), fs_);
}

void LockRefresher::run(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable wake;
    const std::stop_callback on_stop(stop, [&] {
        std::scoped_lock lock(mutex);
        wake.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(mutex);
            const auto deadline = platform::deadline_after(clock_, kInterval);
            if (clock_.wait_until(lock, wake, deadline, [&] { return stop.stop_requested(); })) return;
        }
        try {
            refresh_held_locks();
        } catch (const std::exception& e) {
            log_line(platform::LogLevel::error, "lock refresh failed: {}", e.what());
        } catch (...) {
            log_line(platform::LogLevel::error, "lock refresh failed");
        }
        passes_.fetch_add(1);
    }
}

}  // namespace pavix::library
