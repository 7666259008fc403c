#include "startup.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pavix/framework/bridge.h"
#include "pavix/json/write.h"
#include "test_control.h"

namespace pavix::app {
namespace {

// For the browser tests: the port and every window's page address, in a file
// only this user may read (the addresses carry the window tokens).
void write_bridge_info(framework::App& app, const framework::BridgeBackend& bridge, const char* path) {
    json::Object windows;
    for (framework::Window* window : app.windows()) windows[window->label()] = window->page_address();
    const std::string text = json::to_json_pretty(json::Object{
        {"port", static_cast<std::uint64_t>(bridge.port())},
        {"hostResolverRules", bridge.host_resolver_rules()},
        {"windows", std::move(windows)},
    });
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) std::remove(path);
}

}  // namespace

std::expected<void, std::string> setup_app(framework::App& app) {
    const auto args = app.args();
    const bool minimized = std::ranges::find(args, "--minimized") != args.end();
    for (const auto& entry : app.config().windows) {
        framework::WindowConfig config = entry;
        if (config.label == "main" && minimized) config.visible = false;
        auto created = app.create_window(config);
        if (!created) return std::unexpected(created.error());
    }

    if (auto* bridge = dynamic_cast<framework::BridgeBackend*>(&app.backend())) {
        if (const char* info = std::getenv("PAVIX_BRIDGE_INFO"); info && *info) write_bridge_info(app, *bridge, info);
        if (!bridge->opens_windows()) {
            const framework::Window* main = app.window("main");
            std::fputs(
                fmt::format("Pavix serves its page on 127.0.0.1:{} (no display, so no window opens).\n"
                            "Open the main window with:\n  chromium --host-resolver-rules='{}' '{}'\n",
                            bridge->port(), bridge->host_resolver_rules(), main ? main->page_address() : std::string())
                    .c_str(),
                stdout);
            std::fflush(stdout);
        }
    }
    start_test_control(app);
    return {};
}

}  // namespace pavix::app
