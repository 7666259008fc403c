#include "pavix/framework/paths.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace pavix::framework {
namespace {

std::filesystem::path env_folder(const char* name, const char* fallback_under_home) {
    if (const char* value = std::getenv(name); value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / fallback_under_home;
}

std::filesystem::path absolute_normal(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal();
}

// Whether `part` lies strictly below `home` (both absolute and normal).
bool below(const std::filesystem::path& part, const std::filesystem::path& home) {
    if (home.empty()) return false;
    auto at = part.begin();
    for (const auto& name : home) {
        if (name.empty()) continue;  // the trailing "" of a path ending in "/"
        if (at == part.end() || *at != name) return false;
        ++at;
    }
    return at != part.end();
}

}  // namespace

Paths resolve_paths(std::string_view identifier) {
    const auto data_home = env_folder("XDG_DATA_HOME", ".local/share");
    const auto config_home = env_folder("XDG_CONFIG_HOME", ".config");
    Paths paths;
    paths.data = data_home / identifier;
    paths.local_data = data_home / identifier;
    paths.config = config_home / identifier;
    paths.log = paths.local_data / "logs";
    paths.autostart = config_home / "autostart";
    return paths;
}

std::expected<void, std::string> check_own_folder(const std::filesystem::path& folder,
                                                  const std::filesystem::path& home, uid_t user) {
    const std::filesystem::path target = absolute_normal(folder);
    const std::filesystem::path base = home.empty() ? home : absolute_normal(home);
    const auto refused = [&target](const std::filesystem::path& part, std::string_view why) {
        return std::unexpected(
            fmt::format("{} can't be the application's data folder: {} {}", target.string(), part.string(), why));
    };
    std::filesystem::path part;
    for (const auto& name : target) {
        if (name.empty()) continue;
        part /= name;
        struct stat status {};
        if (::lstat(part.c_str(), &status) != 0) {
            if (errno == ENOENT) return {};
            return refused(part, fmt::format("could not be looked at ({})", std::generic_category().message(errno)));
        }
        if (!below(part, base)) {
            if (status.st_uid != user && status.st_uid != 0) return refused(part, "belongs to another user");
            continue;
        }
        if (S_ISLNK(status.st_mode)) return refused(part, "is a link, not a folder of this user's own");
        if (!S_ISDIR(status.st_mode)) return refused(part, "is not a folder");
        if (status.st_uid != user) return refused(part, "belongs to another user");
    }
    return {};
}

std::expected<void, std::string> check_data_folders(const Paths& paths) {
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = home && *home ? home : "";
    for (const auto* folder : {&paths.data, &paths.local_data})
        if (auto own = check_own_folder(*folder, base, ::geteuid()); !own) return own;
    return {};
}

}  // namespace pavix::framework
