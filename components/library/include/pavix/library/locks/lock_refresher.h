#pragma once
// Keeps the edit locks of this run alive. Every minute each held guide's
// ".lock" is written again with its counter one higher (or anew, when it has
// vanished), so other PCs can see that the lock is in use. When another
// session has taken a guide over, the guide is forgotten and the page is told
// with "library:lock-lost".
//
// Every failure concerns one guide only: it is logged as a warning and the
// pass goes on; the guide stays held and the next pass tries again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/locks/lock_service.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

// The log target of the refresher's lines.
inline constexpr std::string_view kLocksLogTarget = "zuvrak_pavix_lib::locks";

class LockRefresher {
public:
    static constexpr std::chrono::seconds kInterval{60};

    // Finds the service at each pass; nothing means "not there yet" and the
    // pass is skipped.
    using ServiceLookup = std::function<LockService*()>;

    // Lines go to the platform log under kLocksLogTarget.
    LockRefresher(ServiceLookup service, EventEmitter& events, const platform::Clock& clock,
                  FileSystem& fs = default_file_system());

    // One pass over a copy of the held guides:
    // - no lock file (or a damaged or oversized one): a new lock with empty
    //   name and pc, this session, counter 0 and since now;
    // - this session's lock: written back with the counter one higher;
    // - another session's lock: the guide is forgotten, one Info line, one
    //   "library:lock-lost" event, nothing written;
    // - a guide that does not resolve, a lock file that cannot be read, or a
    //   failed write: a Warn line "heartbeat for {} failed: {}".
    // A guide released while the pass runs is neither written nor left with
    // a lock written for it.
    void refresh_held_locks();

    // Sleeps kInterval by the clock, runs a pass, and again, until `stop` is
    // requested. The first pass runs one interval after the start. A pass
    // that throws is logged and the loop goes on.
    void run(std::stop_token stop);

    // Passes finished by run(), for status and tests.
    [[nodiscard]] std::uint64_t completed_passes() const noexcept { return passes_.load(); }

private:
    void refresh(LockService& service, const HeldLock& held);

    ServiceLookup service_;
    EventEmitter& events_;
    const platform::Clock& clock_;
    FileSystem& fs_;
    std::atomic<std::uint64_t> passes_{0};
};

}  // namespace pavix::library
