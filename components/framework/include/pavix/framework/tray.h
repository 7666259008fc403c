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

enum class MouseButton { left, right, middle };
enum class MouseButtonState { up, down };

// Something the pointer did on the icon. A click is reported once as the
// button goes down and once as it comes up; a double click comes after the
// two clicks it is made of.
struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    Kind kind = Kind::click;
    MouseButton button = MouseButton::left;
    MouseButtonState state = MouseButtonState::up;
};

struct TrayIcon {
    std::string id;
    std::string tooltip;
    std::optional<Icon> icon;
    std::vector<MenuItem> menu;
    // Whether a left click opens the menu (a right click always does).
    bool menu_on_left_click = true;
    // Called on the event-loop thread with the chosen item's id.
    std::function<void(App&, std::string_view)> on_menu_event;
    // Called on the event-loop thread for every event of the icon itself.
    std::function<void(App&, const TrayIconEvent&)> on_icon_event;
};

}  // namespace pavix::framework
