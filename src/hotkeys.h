#pragma once
// HotkeyService: the hotkey actions' accelerators and the registered hotkey
// ids, under one mutex. Start-up leaves both maps empty; setup fills the
// first from "shortcuts.json".

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pavix::app {

// In their fixed order.
enum class HotkeyAction { start_recording, toggle_pause, stop, capture_now, add_shortcut };

struct HotkeyMaps {
    std::map<HotkeyAction, std::optional<std::string>> accelerators;
    std::map<std::uint32_t, HotkeyAction> registered;
    bool suspended = false;
};

struct HotkeyService {
    struct Cell {
        std::mutex mutex;
        HotkeyMaps maps;
    };
    std::shared_ptr<Cell> cell = std::make_shared<Cell>();
};

}  // namespace pavix::app

#include <expected>
#include <string>

namespace pavix::framework {
class App;
}

namespace pavix::app {

// Setup's global shortcuts: adds the global-shortcut plugin and registers
// the stored hotkeys. Fails only when the plugin cannot be added, which ends
// setup. The hotkey module fills this in; until then no hotkey is registered.
[[nodiscard]] std::expected<void, std::string> set_up_global_shortcuts(framework::App& app);

}  // namespace pavix::app
