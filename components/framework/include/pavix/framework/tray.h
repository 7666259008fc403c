#pragma once
// The tray icon and its menu. On Linux the tray is a model: tests (and a
// backend, where one exists) trigger its menu items.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/config.h"

namespace pavix::framework {

class App;

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
};

struct TrayIcon {
    std::string id;
    std::string tooltip;
    std::optional<Icon> icon;
    std::vector<MenuItem> menu;
    // Called on the event-loop thread with the chosen item's id.
    std::function<void(App&, std::string_view)> on_menu_event;
    // Called on the event-loop thread when the icon itself is clicked.
    std::function<void(App&)> on_click;
};

}  // namespace pavix::framework
