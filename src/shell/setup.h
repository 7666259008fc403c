#pragma once
// The one-time setup on the event-loop thread, when the loop starts.

#include <expected>
#include <span>
#include <string>

#include "pavix/framework/app.h"

namespace pavix::app {

// In order: the main window's kept state; where the windows' settings are
// kept (page-settings.json in the app-data folder); the windows of the configuration
// ("main" maximised when so kept, hidden on a minimised start); a downloaded
// update handed over (the process then ends with code 0); log files older
// than 30 days and the "preview" folder removed; the old Start with Windows
// entry moved to the start-at-login plugin; the edit-lock refresher; the tray
// icon with "Open Pavix" and "Quit"; the global shortcuts; the recorder and
// the default library folder. Only a window, the tray or the global-shortcut
// plugin failing ends it with an error; everything else is logged or passed
// over.
std::expected<void, std::string> setup_app(framework::App& app);

// A start with the main window hidden: any argument exactly "--minimized",
// or a packaged copy started by its startup task.
[[nodiscard]] bool is_minimized_start(std::span<const std::string> args);

}  // namespace pavix::app
