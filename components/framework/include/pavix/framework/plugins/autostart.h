#pragma once
// Start at login. On Linux an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop) that starts this program with
// the configured arguments, written only into an autostart folder of the
// user's own (check_own_folder).

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "pavix/framework/paths.h"
#include "pavix/framework/plugin.h"

namespace pavix::framework {

class AutostartPlugin final : public Plugin {
public:
    AutostartPlugin(std::string entry_name, std::vector<std::string> args)
        : entry_name_(std::move(entry_name)), args_(std::move(args)) {}
    [[nodiscard]] std::string_view name() const override { return "autostart"; }
    std::expected<void, std::string> initialize(App& app) override;
    bool handle(std::string_view operation, Invoke& call) override;

    std::expected<void, std::string> enable();
    std::expected<void, std::string> disable();
    [[nodiscard]] bool is_enabled() const;
    [[nodiscard]] const std::filesystem::path& entry_file() const { return entry_file_; }

private:
    std::string entry_name_;
    std::vector<std::string> args_;
    std::filesystem::path entry_file_;
    OwnFolder folder_;  // the folder of entry_file_, judged before each change
    std::filesystem::path program_;
};

// One argument of a desktop entry's Exec line, quoted when it needs it.
[[nodiscard]] std::string desktop_exec_argument(std::string_view argument);

}  // namespace pavix::framework
