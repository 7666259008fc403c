#pragma once
// Opens an address as a Chromium app window: a browser process of its own
// with a user data folder of its own (a launcher given a folder that a
// running Chromium holds hands its window to that browser and ends), the
// host names mapped to the loopback port, and its DevTools pipe open to the
// back end, which drives the window through it (BrowserWindow). Its
// arguments are for every local user to read, the address among them: it
// carries no secret.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace pavix::framework {

struct ChromiumLaunch {
    std::filesystem::path chromium;
    std::filesystem::path user_data;
    std::string host_resolver_rules;
    std::string address;
    // The page's size and the window's place on the screen, logical pixels.
    int width = 800;
    int height = 600;
    std::optional<std::pair<int, int>> position;
    bool maximized = false;
};

// A started Chromium: its process, and the back end's ends of its DevTools
// pipe (Chromium reads the messages sent to `to_browser` and writes its own
// to `from_browser`; each message is JSON ended by a NUL byte). Both ends are
// the caller's to close.
struct LaunchedChromium {
    pid_t pid = -1;
    int to_browser = -1;
    int from_browser = -1;
};

std::expected<LaunchedChromium, std::string> launch_chromium_window(const ChromiumLaunch& launch);

}  // namespace pavix::framework
