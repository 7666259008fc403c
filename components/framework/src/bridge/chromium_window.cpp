#include "chromium_window.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <system_error>
#include <vector>

#include "pavix/base/spawn.h"

extern char** environ;

namespace pavix::framework {
namespace {

// Chromium's DevTools pipe: it reads on descriptor 3 and writes on 4.
constexpr int kBrowserReads = 3;
constexpr int kBrowserWrites = 4;
// The pipe's ends are moved to descriptors at or above this before the
// child's are put in place, so that none of them is 3 or 4 already.
constexpr int kPipeFloor = 10;

std::string system_text(int error) { return std::generic_category().message(error); }

// A pipe whose ends are closed on exec and lie at or above kPipeFloor:
// [0] reads, [1] writes.
std::expected<std::array<int, 2>, std::string> high_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    std::array<int, 2> high{-1, -1};
    for (int i = 0; i < 2; ++i) {
        high[i] = ::fcntl(ends[i], F_DUPFD_CLOEXEC, kPipeFloor);
        ::close(ends[i]);
    }
    if (high[0] < 0 || high[1] < 0) {
        const int error = errno;
        for (int end : high)
            if (end >= 0) ::close(end);
        return std::unexpected(system_text(error));
    }
    return high;
}

}  // namespace

std::expected<LaunchedChromium, std::string> launch_chromium_window(const ChromiumLaunch& launch) {
    // The user data folder keeps the page's storage and history, window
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
        // The back end's own line to the browser: a pipe, not a port any
        // other local user could reach.
        "--remote-debugging-pipe",
        // A hidden window is a minimised one whose page goes on working as
        // in a shown window: saves retried, heartbeats answered.
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        // Keeps Chromium's warning bar about the host-mapping flag out of the window.
        "--test-type",
    };
    if (launch.position)
        args.push_back(fmt::format("--window-position={},{}", launch.position->first, launch.position->second));
    if (launch.maximized) args.push_back("--start-maximized");
    // Chromium refuses to start its sandbox as root; a root session has no
    // sandbox to keep anyway.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    auto to_browser = high_pipe();
    if (!to_browser) return std::unexpected("its pipe could not be made: " + to_browser.error());
    auto from_browser = high_pipe();
    if (!from_browser) {
        for (int end : *to_browser) ::close(end);
        return std::unexpected("its pipe could not be made: " + from_browser.error());
    }
    // Chromium's own chatter (D-Bus, GPU) does not belong in our output, and
    // what comes on our input (test-control lines) is not for it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, (*to_browser)[0], kBrowserReads);
    posix_spawn_file_actions_adddup2(&actions, (*from_browser)[1], kBrowserWrites);
    // Every descriptor of ours is closed on exec; this also keeps from the
    // browser any that a library opened without the flag.
    posix_spawn_file_actions_addclosefrom_np(&actions, kBrowserWrites + 1);
    const base::ChildSpawnAttributes attributes;
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, attributes.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close((*to_browser)[0]);
    ::close((*from_browser)[1]);
    if (failed) {
        ::close((*to_browser)[1]);
        ::close((*from_browser)[0]);
        return std::unexpected("chromium could not be started: " + system_text(failed));
    }
    return LaunchedChromium{pid, (*to_browser)[1], (*from_browser)[0]};
}

}  // namespace pavix::framework
