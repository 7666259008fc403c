#include "chromium_window.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

extern char** environ;

namespace pavix::framework {

pid_t launch_chromium_window(const ChromiumLaunch& launch) {
    // The user data folder keeps the pages' storage and history, window
    // tokens among them: it is the user's own.
    std::error_code ignored;
    std::filesystem::create_directories(launch.user_data, ignored);
    ::chmod(launch.user_data.c_str(), 0700);
    std::vector<std::string> args = {
        launch.chromium.string(),
        "--app=" + launch.address,
        "--host-resolver-rules=" + launch.host_resolver_rules,
        "--user-data-dir=" + launch.user_data.string(),
        fmt::format("--window-size={},{}", launch.width, launch.height),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        // Keeps Chromium's warning bar about the host-mapping flag out of the window.
        "--test-type",
    };
    // Chromium refuses to start its sandbox as root; a root session has no
    // sandbox to keep anyway.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Chromium's own chatter (D-Bus, GPU) does not belong in our output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (failed) {
        spdlog::warn("couldn't start chromium: {}", std::generic_category().message(failed));
        return -1;
    }
    return pid;
}

}  // namespace pavix::framework
