#pragma once
// The main window, the tray and quitting. The application lives in the
// tray: closing the main window hides it (or, while the page asked to be
// consulted, asks the page); Quit begins the quit window, stops a running
// recording, waits for the recorder within the window's work and ends the
// event loop with exit code 0. The main window's maximised state is kept in
// "window.json" across runs.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pavix/framework/app.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/guarded.h"
#include "pavix/platform/thread.h"

namespace pavix::app {

// Ask the page before closing the main window or quitting. Read and written
// without a lock; false at start, and false again once a question finds the
// main window's page gone.
struct CloseGuard {
    std::shared_ptr<std::atomic<bool>> asking = std::make_shared<std::atomic<bool>>(false);
};

// The main window's kept state, made by setup.
struct MainWindowState {
    std::optional<std::filesystem::path> window_file;  // "window.json" in the local data folder
    std::shared_ptr<std::atomic<bool>> maximised = std::make_shared<std::atomic<bool>>(false);
};

// What quitting needs besides the application: the clock its wait reads and
// the quit threads it started, joined when the event loop has ended (run()
// does that before the application goes).
struct QuitControl {
    const platform::Clock* clock = &platform::system_clock();
    std::shared_ptr<platform::Guarded<std::vector<platform::NamedThread>>> threads =
        std::make_shared<platform::Guarded<std::vector<platform::NamedThread>>>();

    void join_all() const;
};

inline constexpr std::chrono::milliseconds kQuitPollInterval{100};

// Looks up "main" and unminimises, shows and focuses it, in this order.
void show_main_window(framework::App& app);

// A left click on the icon shows the main window, on the button's release;
// every other event is ignored.
void handle_tray_icon_event(framework::App& app, const framework::TrayIconEvent& event);
// "open" shows the main window; "quit" asks the page (guard on) or quits,
// also when the question reaches no page.
void handle_tray_menu_event(framework::App& app, std::string_view id);
// The events of "main": a close request hides the window or asks the page
// (a question that reaches no page hides it); a resize keeps the maximised
// state in "window.json".
void handle_main_window_event(framework::WindowEvent& event);
// A second start handed its arguments over: unless they hold "--minimized",
// show the main window.
void on_second_instance(framework::App& app, const std::vector<std::string>& args);

// Begins the quit (framework::App::begin_quit), starts "zuvrak-quit" and
// returns at once. Without a thread (or without a QuitControl) the
// application exits with code 0 directly.
void spawn_quit_thread(framework::App& app);
// Stops an active recording, waits (polling every 100 ms, for the quit
// window's work at most) while the recorder is busy, then ends the event
// loop with code 0.
void quit_after_recorder_stops(framework::App& app);

[[nodiscard]] CloseGuard* close_guard_state(framework::App& app);

// The JSON of "window.json": {"maximised":true}.
[[nodiscard]] std::string kept_window_json(bool maximised);
// Reads "window.json": maximised, or false for anything that is not a valid
// record (missing member: false; the member twice or not a boolean: false).
[[nodiscard]] bool read_kept_maximised(std::string_view text);

// Command bodies.
void main_window_ask_before_close(framework::Invoke& call);
void main_window_quit(framework::Invoke& call);

}  // namespace pavix::app
