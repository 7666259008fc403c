#pragma once
// The attributes of a program started with posix_spawn: the signals this
// process ignores on purpose (SIGPIPE, so that a write to a peer that has
// gone fails rather than ending the process) get their default action back
// in the program, which did not ask for them to be ignored.

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>

namespace pavix::base {

class ChildSpawnAttributes {
public:
    ChildSpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
    }
    ~ChildSpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    ChildSpawnAttributes(const ChildSpawnAttributes&) = delete;
    ChildSpawnAttributes& operator=(const ChildSpawnAttributes&) = delete;

    [[nodiscard]] const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

}  // namespace pavix::base
#endif
