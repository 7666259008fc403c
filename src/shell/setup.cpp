#include "shell/setup.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "library/edit_lock_session.h"
#include "pavix/framework/bridge.h"
#include "pavix/json/write.h"
#include "pavix/platform/win32.h"
#include "recorder/set_up.h"
#include "shell/hotkeys.h"
#include "shell/logs.h"
#include "shell/main_window.h"
#include "shell/page_settings.h"
#include "shell/startup.h"
#include "shell/test_control.h"
#include "system/app_folder.h"
#include "updates/install.h"

namespace pavix::app {
namespace {

// Step 1: "window.json" in the local data folder.
MainWindowState read_main_window_state(framework::App& app) {
    MainWindowState state;
    auto local = app_local_data_folder(app);
    if (!local) return state;
    state.window_file = *local / "window.json";
    auto text =
        library::default_file_system().read_file(*state.window_file, std::numeric_limits<std::uint64_t>::max() - 1);
    if (text) state.maximised->store(read_kept_maximised(*text));
    return state;
}

// Step 2: the windows of the configuration, in its order.
std::expected<void, std::string> create_windows(framework::App& app, bool maximised) {
    const auto portable = portable_data_folder();
    for (const auto& entry : app.config().windows) {
        framework::WindowConfig config = entry;
        if (portable) config.data_directory = *portable / "WebView";
        if (config.label == "main") {
            if (maximised) config.maximized = true;
            // Made hidden and shown once the update step has let the start go
            // on: a handed-over update ends the process before it shows, and a
            // minimised start never shows it.
            config.visible = false;
        }
        auto created = app.create_window(config);
        if (!created) return std::unexpected(created.error());
    }
    return {};
}

// Step 8: the main window, as its entry asks, unless the start is minimised.
void show_main_window_at_start(framework::App& app) {
    const auto& entries = app.config().windows;
    const auto entry = std::ranges::find(entries, "main", &framework::WindowConfig::label);
    if (entry == entries.end() || !entry->visible) return;
    if (framework::Window* main = app.window("main")) (void)main->show();
}

void remove_preview_folder(framework::App& app) {
    if (auto local = app_local_data_folder(app))
        (void)library::default_file_system().remove_folder_all(*local / "preview");
}

// Step 7: the edit-lock refresher. It looks the lock service up at every
// pass; an application that manages none has nothing for it to keep.
void start_refresher(framework::App& app) {
    if (lock_service_state(app)) start_lock_refresher(app);
}

// Step 9.
void build_tray(framework::App& app) {
    const auto& icon = app.context().default_window_icon;
    if (!icon) return;
    app.set_tray({.id = "main",
                  .tooltip = "Pavix",
                  .icon = icon,
                  .menu = {{"open", "Open Pavix"}, {"quit", "Quit"}},
                  .menu_on_left_click = false,
                  .on_menu_event = &handle_tray_menu_event,
                  .on_icon_event = &handle_tray_icon_event});
}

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
    // Written beside and renamed into place, so a reader waiting for the file
    // never reads it half written.
    const std::string partial = std::string(path) + ".partial";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written || std::rename(partial.c_str(), path) != 0) std::remove(partial.c_str());
}

// Where the page is served when no window can open (no display).
void tell_where_the_page_is(framework::App& app) {
    auto* bridge = dynamic_cast<framework::BridgeBackend*>(&app.backend());
    if (!bridge) return;
    if (const char* info = std::getenv("PAVIX_BRIDGE_INFO"); info && *info) write_bridge_info(app, *bridge, info);
    if (bridge->opens_windows()) return;
    std::string text =
        fmt::format("Pavix serves its page on 127.0.0.1:{} (no display, so no window opens).\n", bridge->port());
    // The page address carries the window's token, which other local users
    // would read in the browser's arguments: the command opens a page file
    // of this user's own that hands the address on.
    if (const framework::Window* main = app.window("main")) {
        const auto address = bridge->handover_address(*main);
        if (address)
            text += fmt::format("Open the main window with:\n  chromium --host-resolver-rules='{}' '{}'\n",
                                bridge->host_resolver_rules(), *address);
        else
            text += fmt::format("The main window's address could not be handed over: {}\n", address.error());
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

bool is_minimized_start(std::span<const std::string> args) {
    if (std::ranges::find(args, "--minimized") != args.end()) return true;
    if (!current_package_full_name()) return false;
    int kind = 0;
    return win32::GetActivatedEventArgsKind(&kind) == win32::S_OK && kind == win32::kActivationKindStartupTask;
}

std::expected<void, std::string> setup_app(framework::App& app) {
    MainWindowState window_state = read_main_window_state(app);
    const bool maximised = window_state.maximised->load();
    app.state().manage(std::move(window_state));

    const bool minimized = is_minimized_start(app.args());
    // Before any window's page opens and reads its settings.
    if (auto data = app_data_folder(app)) {
        app.keep_page_storage(page_settings_file(*data / kPageSettingsFile));
        app.keep_window_journals(page_settings_file(*data / kPageJournalsFile));
    }
    if (auto created = create_windows(app, maximised); !created) return created;

    if (install_update_at_start(app)) {
        app.end_process(0);
        return {};
    }

    if (auto logs = app_log_folder(app)) (void)remove_old_log_files(*logs, std::chrono::system_clock::now());
    remove_preview_folder(app);
    move_old_start_with_windows_entry(app);
    start_refresher(app);
    if (!minimized) show_main_window_at_start(app);
    build_tray(app);
    if (auto shortcuts = set_up_global_shortcuts(app); !shortcuts) return shortcuts;
    set_up_recorder(app);

    tell_where_the_page_is(app);
    start_test_control(app);
    return {};
}

}  // namespace pavix::app
