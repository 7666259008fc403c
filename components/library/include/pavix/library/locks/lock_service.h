#pragma once
// This run's identity towards edit locks, and the guides it is editing.
//
// LockService holds the run's lock session (made once, written into every
// lock this run takes), the set of guides whose locks it holds, and the
// foreign locks that the library commands have met (for judging them stale).
// The two collections have a mutex each; neither is ever held while a file is
// read or written, nor together with the other.

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"
#include "pavix/library/locks/edit_lock.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

// One guide whose lock this run holds. The library folder is the one the lock
// was taken in, so the refresher never looks a library up: a library whose
// folder changes meanwhile goes on being refreshed in its old folder.
struct HeldLock {
    std::string library_id;
    std::string guide_id;
    Path library_folder;

    // Folders compare as paths, component by component.
    friend bool operator==(const HeldLock&, const HeldLock&) = default;
};

// Keyed per process, as every hash of text from outside (base::KeyedHash):
// ids and folders come from shared libraries.
struct HeldLockHash {
    [[nodiscard]] std::size_t operator()(const HeldLock& lock) const;
};

struct PathHash {
    [[nodiscard]] std::size_t operator()(const Path& path) const;
};

// A foreign lock as last seen: its session and counter, and the moment those
// two were first seen together.
struct LockSighting {
    std::string session;
    std::uint64_t counter = 0;
    platform::Clock::Instant first_seen{};
};

class LockService {
public:
    // A fresh session from unique_temp_suffix().
    LockService();
    explicit LockService(std::string session) : session_(std::move(session)) {}
    LockService(const LockService&) = delete;
    LockService& operator=(const LockService&) = delete;

    [[nodiscard]] const std::string& session() const noexcept { return session_; }

    // After a successful acquire.
    void add_held_lock(HeldLock lock);
    // Removes every held guide with these ids, whatever its folder; removing
    // nothing is fine.
    void forget_held_lock(std::string_view library_id, std::string_view guide_id);
    [[nodiscard]] bool is_held(const HeldLock& lock) const;
    // A copy of the set, in no particular order.
    [[nodiscard]] std::vector<HeldLock> held_locks() const;

    // Gives up a guide: forgets it first and only then deletes its lock file
    // (when the file names this session). In this order a refresher pass that
    // is visiting the guide either sees it gone before writing, or writes
    // before the deletion — so it never brings the lock back.
    [[nodiscard]] std::expected<void, LibraryError> release(const Path& library_root, std::string_view library_id,
                                                            std::string_view guide_id,
                                                            FileSystem& fs = default_file_system());

    // Runs `f` on the map from a lock file's path to its sighting, under the
    // sightings mutex. `f` must not read or write files.
    template <class F>
    decltype(auto) with_sightings(F&& f) {
        std::scoped_lock lock(sightings_mutex_);
        return std::forward<F>(f)(sightings_);
    }

private:
    const std::string session_;
    mutable std::mutex held_mutex_;
    std::unordered_set<HeldLock, HeldLockHash> held_;
    std::mutex sightings_mutex_;
    std::unordered_map<Path, LockSighting, PathHash> sightings_;
};

// The event that tells every window that another session took a guide over.
inline constexpr std::string_view kLockLostEvent = "library:lock-lost";

// Its payload, compact: {"libraryId":…,"guideId":…,"lock":{"name":…,"pc":…,
// "session":…,"counter":…,"since":…}}.
[[nodiscard]] std::string lock_lost_payload(std::string_view library_id, std::string_view guide_id,
                                            const EditLock& lock);

// Where the library sends events to the page; the application wires it to
// the framework's event sender. Delivery failures are the emitter's to drop.
class EventEmitter {
public:
    virtual ~EventEmitter() = default;
    // To every window.
    virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace pavix::library
