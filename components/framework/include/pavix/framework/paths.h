#pragma once
// Where the framework keeps the application's own files on this platform,
// named after the application identifier.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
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

// Why `folder` cannot be a data folder of `user`'s, if it cannot: each part
// of its path below `home` must be a real folder (not a link) of the
// user's; a part at or above `home` (or on a path outside it) must belong to
// the user or to root. Parts that do not exist yet are the application's to
// make. Nothing is changed; links are not followed below `home`.
[[nodiscard]] std::expected<void, std::string> check_own_folder(const std::filesystem::path& folder,
                                                                const std::filesystem::path& home, uid_t user);

// The same for the data folders of `paths`, with HOME as the home and this
// process's user: the application uses a data folder only when it holds.
[[nodiscard]] std::expected<void, std::string> check_data_folders(const Paths& paths);

}  // namespace pavix::framework
