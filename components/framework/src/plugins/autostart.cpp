#include "pavix/framework/plugins/autostart.h"

#include <cstdio>
#include <system_error>

#include "pavix/framework/app.h"

namespace pavix::framework {

std::string desktop_exec_argument(std::string_view argument) {
    const bool plain =
        !argument.empty() && argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string_view::npos;
    if (plain) return std::string(argument);
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A literal percent sign is doubled in Exec lines.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

std::expected<void, std::string> AutostartPlugin::initialize(App& app) {
    entry_file_ = app.paths().autostart / (entry_name_ + ".desktop");
    for (const OwnFolder& folder : own_folders(app.paths()))
        if (folder.path == app.paths().autostart) folder_ = folder;
    std::error_code ec;
    program_ = std::filesystem::read_symlink("/proc/self/exe", ec);
    return {};
}

std::expected<void, std::string> AutostartPlugin::enable() {
    // Judged again here: the entry is a command the user's next login runs.
    if (auto own = check_own_folders(std::span(&folder_, 1)); !own) return own;
    std::error_code ec;
    std::filesystem::create_directories(entry_file_.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    std::string exec = desktop_exec_argument(program_.string());
    for (const auto& arg : args_) exec += ' ' + desktop_exec_argument(arg);
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + entry_name_ + "\nExec=" + exec +
                              "\nX-GNOME-Autostart-enabled=true\n";
    // "e": closed on exec, as every descriptor of the back end.
    std::FILE* out = std::fopen(entry_file_.c_str(), "we");
    const bool written = out && std::fwrite(entry.data(), 1, entry.size(), out) == entry.size();
    if ((out && std::fclose(out) != 0) || !written) return std::unexpected("the autostart entry could not be written");
    return {};
}

std::expected<void, std::string> AutostartPlugin::disable() {
    if (auto own = check_own_folders(std::span(&folder_, 1)); !own) return own;
    std::error_code ec;
    std::filesystem::remove(entry_file_, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
}

bool AutostartPlugin::is_enabled() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(entry_file_, ec);
}

bool AutostartPlugin::handle(std::string_view operation, Invoke& call) {
    if (operation == "is_enabled") {
        call.responder.resolve(is_enabled());
        return true;
    }
    if (operation != "enable" && operation != "disable") return false;
    auto done = operation == "enable" ? enable() : disable();
    if (done)
        call.responder.resolve(nullptr);
    else
        call.responder.reject_text(done.error());
    return true;
}

}  // namespace pavix::framework
