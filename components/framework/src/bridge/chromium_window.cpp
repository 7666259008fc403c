#include "chromium_window.h"

#include <spawn.h>

#include <spdlog/spdlog.h>
#include <fmt/format.h>

#include <system_error>
#include <vector>

extern char** environ;

namespace pavix::framework {

pid_t launch_chromium_window(const ChromiumLaunch& launch) {
    std::error_code ignored;
    std::filesystem::create_directories(launch.user_data, ignored);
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
    };
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (int failed = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ)) {
        spdlog::warn("couldn't start chromium: {}", std::generic_category().message(failed));
        return -1;
    }
    return pid;
}

}  // namespace pavix::framework
