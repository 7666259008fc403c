#pragma once
// Starting programs with posix_spawn. The signals this process ignores on
// purpose (SIGPIPE, so that a write to a peer that has gone fails rather
// than ending the process) get their default action back in the program,
// which did not ask for them to be ignored.

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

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

// What a started program's output and errors go to.
enum class ChildOutput { inherited, discarded };

// Starts `args` (the program found on PATH, as the shell finds it) with this
// process's environment and its input from /dev/null; its process id, or
// -errno when it could not be started.
inline pid_t spawn_on_path(const std::vector<std::string>& args, ChildOutput output) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& arg : copy) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == ChildOutput::discarded) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const ChildSpawnAttributes attributes;
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, attributes.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -failed : pid;
}

}  // namespace pavix::base
#endif
