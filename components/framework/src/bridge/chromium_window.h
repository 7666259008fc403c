#pragma once
// Opens an address as a Chromium app window: its own process, the host
// names mapped to the loopback port, the webview data folder as Chromium's
// user data folder. Its arguments are for every local user to read, the
// address among them: it carries no secret.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pavix::framework {

struct ChromiumLaunch {
    std::filesystem::path chromium;
    std::filesystem::path user_data;
    std::string host_resolver_rules;
    std::string address;
    int width = 800;
    int height = 600;
};

// Starts Chromium; answers its process id, or -1 when it could not start.
pid_t launch_chromium_window(const ChromiumLaunch& launch);

}  // namespace pavix::framework
