#pragma once
// The log plugin: one rotating log file, UTC times, the line
// "[Y-m-d][H:M:S][LEVEL][target] message" with the levels ERROR, WARN and INFO.
// Code logs under a target, the module path of the code that logs.

#include <spdlog/logger.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "pavix/framework/plugin.h"

namespace pavix::framework {

struct LogSettings {
    std::filesystem::path folder;   // empty: the framework's log folder
    std::string file_stem = "app";  // the plugin adds ".log"
    std::size_t max_file_size = 5'242'880;
    std::size_t max_rotated_files = 5;
    spdlog::level::level_enum level = spdlog::level::info;
};

class LogPlugin final : public Plugin {
public:
    explicit LogPlugin(LogSettings settings) : settings_(std::move(settings)) {}
    [[nodiscard]] std::string_view name() const override { return "log"; }
    std::expected<void, std::string> initialize(App& app) override;
    [[nodiscard]] std::filesystem::path file() const { return settings_.folder / (settings_.file_stem + ".log"); }

private:
    LogSettings settings_;
};

// The logger of a target. Before the log plugin is set up, lines go nowhere.
[[nodiscard]] std::shared_ptr<spdlog::logger> logger(std::string_view target);

// Sends every target's lines to a rotating file with the fixed line format.
// The plugin calls this; tests may too. Fails with the file error's text.
std::expected<void, std::string> start_file_log(const LogSettings& settings);
// Drops the file sink again (the file is closed).
void stop_file_log();

}  // namespace pavix::framework
