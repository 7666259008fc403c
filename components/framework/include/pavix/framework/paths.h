#pragma once
// Where the framework keeps the application's own files on this platform,
// named after the application identifier.

#include <filesystem>
#include <string_view>

namespace pavix::framework {

struct Paths {
    std::filesystem::path data;        // $XDG_DATA_HOME/<identifier>
    std::filesystem::path local_data;  // $XDG_DATA_HOME/<identifier>
    std::filesystem::path config;      // $XDG_CONFIG_HOME/<identifier>
    std::filesystem::path log;         // <local data>/logs
    std::filesystem::path autostart;   // $XDG_CONFIG_HOME/autostart
};

// Reads HOME, XDG_DATA_HOME and XDG_CONFIG_HOME. With neither HOME nor the
// XDG variables set, the folders lie under the current folder.
[[nodiscard]] Paths resolve_paths(std::string_view identifier);

}  // namespace pavix::framework
