#include "pavix/framework/paths.h"

#include <cstdlib>

namespace pavix::framework {
namespace {

std::filesystem::path env_folder(const char* name, const char* fallback_under_home) {
    if (const char* value = std::getenv(name); value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / fallback_under_home;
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

}  // namespace pavix::framework
