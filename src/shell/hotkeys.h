#pragma once
// Global hotkeys: five recorder actions bound to system-wide combinations
// that work whichever program has the keyboard focus.
//
// HotkeyService holds the bindings and the combinations this process has
// registered through the framework's global-shortcut plugin; the file
// "shortcuts.json" in the app-data folder keeps the bindings between runs.
// Setup installs the plugin with on_hotkey_event as its handler and registers
// the stored bindings; the hotkey commands (hotkey_commands.cpp) read and
// change them. A press either asks the main window to start a recording
// ("recorder:start-requested") or runs the recorder's hotkey action on a
// short-lived thread named "zuvrak-hotkey".
//
// Every accelerator held here or written to the file is a default
// combination or a text that normalize_accelerator produced.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/invoke.h"
#include "pavix/framework/plugins/global_shortcut.h"
#include "pavix/json/record.h"
#include "pavix/library/fs/file_system.h"
#include "recorder/actions.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

// "startRecording", "togglePause", "stop", "captureNow", "addShortcut".
[[nodiscard]] std::string_view hotkey_action_name(HotkeyAction action);
[[nodiscard]] const json::Vocabulary<HotkeyAction>& hotkey_action_words();
// "ctrl+alt+shift+n" and so on.
[[nodiscard]] std::string_view default_hotkey(HotkeyAction action);
// For the "already used" refusal: "Start a recording", "Pause or resume"…
[[nodiscard]] std::string_view hotkey_action_label(HotkeyAction action);
// "startRecording" and "stop" are partners, the only two actions that may
// share a combination; the others have none.
[[nodiscard]] std::optional<HotkeyAction> hotkey_partner(HotkeyAction action);

// Each action's canonical accelerator, or none when it has no shortcut.
using HotkeyBindings = std::map<HotkeyAction, std::optional<std::string>>;
[[nodiscard]] HotkeyBindings default_hotkeys();

// The service's fields, guarded by its mutex.
struct HotkeyState {
    // "shortcuts.json"; none when setup knew no app-data folder.
    std::optional<std::filesystem::path> shortcuts_path;
    HotkeyBindings keys;
    // The combinations this process registered (by the plugin's id) and the
    // action each was registered for.
    std::map<std::uint32_t, HotkeyAction> ids;
    // While set, the status rows count unregistered but readable
    // combinations as registered.
    bool suspended = false;
};

// Performs a hotkey action on the recorder (never "startRecording") and
// reports its own failures as "recorder:error".
using RecorderHotkeyAction = std::function<void(HotkeyAction action, RecorderService& recorder, framework::App& app)>;

// The managed service, taken by the hotkey commands as "service". Created
// empty; setup fills it.
struct HotkeyService {
    struct Cell {
        std::mutex mutex;  // never held while a recorder lock is taken
        HotkeyState state;
    };
    std::shared_ptr<Cell> cell = std::make_shared<Cell>();
    // Where "shortcuts.json" is written; not owned.
    library::FileSystem* fs = &library::default_file_system();
    // Run by every "zuvrak-hotkey" thread. Until the recorder's action is
    // bound here, a press of a recorder action does nothing.
    RecorderHotkeyAction recorder_action;
};

// Canonical text ("ctrl+alt+shift+f5"), or nothing when the text is not an
// acceptable combination: modifiers from "ctrl" (or "control"), "alt" and
// "shift", at least Ctrl or Alt, then one letter, digit or "f" and a number
// from 1 to 24; pieces trimmed of white space and lower-cased.
[[nodiscard]] std::optional<std::string> normalize_accelerator(std::string_view text);

// The bindings in "shortcuts.json"; the defaults for a file that is missing,
// unreadable, damaged or foreign, and an action's default for a combination
// that is not acceptable. Never fails and logs nothing.
[[nodiscard]] HotkeyBindings read_stored_hotkeys(const std::filesystem::path& file,
                                                 library::FileSystem& fs = library::default_file_system());
// The text of "shortcuts.json": formatVersion 1 and every action's text or
// null, pretty-printed, without a final line break.
[[nodiscard]] std::string stored_hotkeys_text(const HotkeyBindings& keys);

// The following take the service's state with its mutex held.
//
// Registers the combination for the action; true when it is in force for the
// action afterwards (also when the action or its partner holds it already).
// A refusal of the system is logged.
bool register_hotkey(framework::App& app, HotkeyState& state, HotkeyAction action, std::string_view text);
// Releases the combination; its id is forgotten whatever the plugin answered.
void unregister_hotkey(framework::App& app, HotkeyState& state, std::string_view text);
// Writes "shortcuts.json" atomically; "notReady" without a path, "storage"
// with the file system's text when writing fails.
[[nodiscard]] std::expected<void, CommandError> save_stored_hotkeys(const HotkeyState& state, library::FileSystem& fs);

// The start-up registration: reads "shortcuts.json" in the app-data folder
// (none known: no file, the defaults) and registers every bound action.
void register_stored_hotkeys(framework::App& app, const std::optional<std::filesystem::path>& app_data_folder);

// The plugin's handler, on the event-loop thread: acts on presses only.
void on_hotkey_event(framework::App& app, std::uint32_t id, framework::ShortcutState state);
// The body of a "zuvrak-hotkey" thread.
void hotkey_thread_main(HotkeyAction action, RecorderService recorder, framework::App& app,
                        const RecorderHotkeyAction& run);

// Setup's global shortcuts: installs the global-shortcut plugin with
// on_hotkey_event and registers the stored hotkeys. Fails only when the
// plugin cannot be added, which ends setup.
[[nodiscard]] std::expected<void, std::string> set_up_global_shortcuts(framework::App& app);

// One status row of the hotkey commands.
struct HotkeyStatus {
    HotkeyAction action = HotkeyAction::start_recording;
    std::optional<std::string> keys;
    bool registered = false;
    // Set but not in force while another copy of the program runs.
    bool held_by_pavix = false;
};

// The five rows, in action order, with the mutex held.
[[nodiscard]] std::vector<HotkeyStatus> hotkey_status_list(const HotkeyState& state);
// [{"action", "keys", "registered", "heldByPavix"}, …], compact.
[[nodiscard]] std::string hotkey_status_json(const std::vector<HotkeyStatus>& rows);

// Command bodies, on the event-loop thread.
void hotkeys_get(framework::Invoke& call);
void hotkeys_set(framework::Invoke& call);
void hotkeys_reset(framework::Invoke& call);
void hotkeys_suspend(framework::Invoke& call);

}  // namespace pavix::app
