#include "shell/hotkeys.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "pavix/base/ascii.h"
#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/platform/thread.h"
#include "pavix/text/unicode.h"
#include "system/app_folder.h"

namespace pavix::app {
namespace {

constexpr std::string_view kHotkeysLog = "zuvrak_pavix_lib::hotkeys";
constexpr std::string_view kLibLog = "zuvrak_pavix_lib";
constexpr std::string_view kHotkeyThread = "zuvrak-hotkey";
constexpr std::size_t kHotkeyThreadStack = 2 * 1024 * 1024;
// Far beyond any file this program writes; a larger one is not ours.
constexpr std::uint64_t kStoredHotkeysLimit = 1024 * 1024;

struct ActionFacts {
    std::string_view name;
    std::string_view default_keys;
    std::string_view label;
};

constexpr ActionFacts kActionFacts[] = {
    {"startRecording", "ctrl+alt+shift+n", "Start a recording"},
    {"togglePause", "ctrl+alt+shift+r", "Pause or resume"},
    {"stop", "ctrl+alt+shift+x", "Stop"},
    {"captureNow", "ctrl+alt+shift+s", "Capture now"},
    {"addShortcut", "ctrl+alt+shift+k", "Show a keyboard shortcut"},
};

const ActionFacts& facts(HotkeyAction action) { return kActionFacts[static_cast<std::size_t>(action)]; }

// "shortcuts.json" as it lies on disk, before its keys are checked.
struct StoredHotkeysFile {
    std::uint32_t format_version = 0;
    json::Value keys;
};

const json::Record<StoredHotkeysFile>& stored_hotkeys_record() {
    static const json::Record<StoredHotkeysFile> record(
        "StoredHotkeys", {json::member("formatVersion", &StoredHotkeysFile::format_version),
                          json::member("keys", &StoredHotkeysFile::keys)});
    return record;
}

// The stored map, when the file is one of ours; nothing otherwise.
std::optional<std::map<HotkeyAction, std::optional<std::string>>> parse_stored_hotkeys(std::string_view text) {
    // One JSON object: the record reader would also take an array.
    const auto first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || text[first] != '{') return std::nullopt;
    // Read in the order of the text, so that a member given twice is refused.
    auto file = stored_hotkeys_record().read_text(text);
    if (!file) return std::nullopt;
    const json::Object* keys = file->keys.as_object();
    if (!keys) return std::nullopt;
    std::map<HotkeyAction, std::optional<std::string>> stored;
    for (const json::Member& member : *keys) {
        const auto action = hotkey_action_words().find(member.key);
        if (!action) return std::nullopt;
        if (member.value.is_null())
            stored[*action] = std::nullopt;
        else if (const std::string* keys_text = member.value.as_string())
            stored[*action] = *keys_text;
        else
            return std::nullopt;
    }
    if (file->format_version != 1) return std::nullopt;
    return stored;
}

// The function key's number, when the key is "f" and decimal digits that
// read as an unsigned 8-bit number.
std::optional<unsigned> function_key_number(std::string_view key) {
    if (key.size() < 2 || key[0] != 'f') return std::nullopt;
    unsigned number = 0;
    for (const char c : key.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number > std::numeric_limits<std::uint8_t>::max()) return std::nullopt;
    }
    return number;
}

bool acceptable_key(std::string_view key) {
    if (key.size() == 1) {
        const char c = key[0];
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    }
    const auto number = function_key_number(key);
    return number && *number >= 1 && *number <= 24;
}

std::optional<framework::Shortcut> parse_hotkey(std::string_view text) {
    auto shortcut = framework::parse_accelerator(text);
    if (!shortcut) return std::nullopt;
    return std::move(*shortcut);
}

bool partners(HotkeyAction a, HotkeyAction b) { return hotkey_partner(a) == b; }

}  // namespace

std::string_view hotkey_action_name(HotkeyAction action) { return facts(action).name; }
std::string_view default_hotkey(HotkeyAction action) { return facts(action).default_keys; }
std::string_view hotkey_action_label(HotkeyAction action) { return facts(action).label; }

const json::Vocabulary<HotkeyAction>& hotkey_action_words() {
    static const json::Vocabulary<HotkeyAction> words{
        {"startRecording", HotkeyAction::start_recording},
        {"togglePause", HotkeyAction::toggle_pause},
        {"stop", HotkeyAction::stop},
        {"captureNow", HotkeyAction::capture_now},
        {"addShortcut", HotkeyAction::add_shortcut},
    };
    return words;
}

std::optional<HotkeyAction> hotkey_partner(HotkeyAction action) {
    if (action == HotkeyAction::start_recording) return HotkeyAction::stop;
    if (action == HotkeyAction::stop) return HotkeyAction::start_recording;
    return std::nullopt;
}

HotkeyBindings default_hotkeys() {
    HotkeyBindings keys;
    for (const HotkeyAction action : kHotkeyActions) keys[action] = std::string(default_hotkey(action));
    return keys;
}

std::optional<std::string> normalize_accelerator(std::string_view text) {
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const auto plus = text.find('+', start);
        const std::string_view piece = text.substr(start, plus == std::string_view::npos ? plus : plus - start);
        pieces.push_back(base::to_ascii_lower(pavix::text::trim_white_space(piece)));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (pieces.size() < 2) return std::nullopt;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        bool* seen = pieces[i] == "ctrl" || pieces[i] == "control" ? &ctrl
                     : pieces[i] == "alt"                          ? &alt
                     : pieces[i] == "shift"                        ? &shift
                                                                   : nullptr;
        if (!seen || *seen) return std::nullopt;
        *seen = true;
    }
    if (!ctrl && !alt) return std::nullopt;
    const std::string& key = pieces.back();
    if (!acceptable_key(key)) return std::nullopt;
    std::string canonical;
    if (ctrl) canonical += "ctrl+";
    if (alt) canonical += "alt+";
    if (shift) canonical += "shift+";
    return canonical + key;
}

HotkeyBindings read_stored_hotkeys(const std::filesystem::path& file, library::FileSystem& fs) {
    std::optional<std::map<HotkeyAction, std::optional<std::string>>> stored;
    if (!file.empty()) {
        if (auto text = fs.read_file(file, kStoredHotkeysLimit)) stored = parse_stored_hotkeys(*text);
    }
    if (!stored || stored->empty()) return default_hotkeys();
    HotkeyBindings keys;
    for (const HotkeyAction action : kHotkeyActions) {
        const auto found = stored->find(action);
        if (found == stored->end()) {
            keys[action] = std::string(default_hotkey(action));
        } else if (!found->second) {
            keys[action] = std::nullopt;
        } else {
            auto canonical = normalize_accelerator(*found->second);
            keys[action] = canonical ? std::move(*canonical) : std::string(default_hotkey(action));
        }
    }
    return keys;
}

std::string stored_hotkeys_text(const HotkeyBindings& keys) {
    std::string out;
    json::Writer writer(out);
    writer.begin_object().key("formatVersion").integer(1).key("keys").begin_object();
    for (const HotkeyAction action : kHotkeyActions) {
        writer.key(hotkey_action_name(action));
        const auto found = keys.find(action);
        if (found != keys.end() && found->second)
            writer.string(*found->second);
        else
            writer.null();
    }
    writer.end_object().end_object();
    return out;
}

bool register_hotkey(framework::App& app, HotkeyState& state, HotkeyAction action, std::string_view text) {
    const auto shortcut = parse_hotkey(text);
    if (!shortcut) return false;
    // The service's own rule comes first: a combination it holds already is
    // in force for the same action and for the partner that shares it.
    if (const auto held = state.ids.find(shortcut->id()); held != state.ids.end())
        return held->second == action || partners(held->second, action);
    auto* plugin = app.plugin<framework::GlobalShortcutPlugin>();
    const auto registered = plugin ? plugin->register_shortcut(*shortcut)
                                   : std::expected<void, std::string>(
                                         std::unexpected(std::string("the global-shortcut plugin is not installed")));
    if (!registered) {
        framework::logger(kHotkeysLog)
            ->error("The {} shortcut is unavailable (another app may use it): {}", text, registered.error());
        return false;
    }
    state.ids[shortcut->id()] = action;
    return true;
}

void unregister_hotkey(framework::App& app, HotkeyState& state, std::string_view text) {
    const auto shortcut = parse_hotkey(text);
    if (!shortcut) return;
    if (auto* plugin = app.plugin<framework::GlobalShortcutPlugin>()) (void)plugin->unregister_shortcut(*shortcut);
    state.ids.erase(shortcut->id());
}

std::expected<void, CommandError> save_stored_hotkeys(const HotkeyState& state, library::FileSystem& fs) {
    if (!state.shortcuts_path)
        return std::unexpected(CommandError{"notReady", "Shortcut settings are not available yet."});
    const std::filesystem::path& file = *state.shortcuts_path;
    if (file.has_parent_path()) {
        if (auto created = fs.create_folder_all(file.parent_path()); !created)
            return std::unexpected(storage_error(created.error().text()));
    }
    const std::string text = stored_hotkeys_text(state.keys);
    if (auto written = library::write_file_atomically(file, std::as_bytes(std::span(text)), fs); !written)
        return std::unexpected(storage_error(written.error().text()));
    return {};
}

void register_stored_hotkeys(framework::App& app, const std::optional<std::filesystem::path>& app_data_folder) {
    auto* service = app.try_state<HotkeyService>();
    if (!service) return;
    std::optional<std::filesystem::path> file;
    if (app_data_folder) file = *app_data_folder / "shortcuts.json";
    HotkeyBindings keys = read_stored_hotkeys(file.value_or(std::filesystem::path()), *service->fs);
    std::scoped_lock lock(service->cell->mutex);
    HotkeyState& state = service->cell->state;
    state.shortcuts_path = std::move(file);
    state.keys = std::move(keys);
    for (const HotkeyAction action : kHotkeyActions) {
        if (const auto& text = state.keys[action]) (void)register_hotkey(app, state, action, *text);
    }
}

void on_hotkey_event(framework::App& app, std::uint32_t id, framework::ShortcutState shortcut_state) {
    if (shortcut_state != framework::ShortcutState::pressed) return;
    auto* service = app.try_state<HotkeyService>();
    if (!service) return;
    HotkeyAction action;
    RecorderHotkeyAction run;
    {
        std::scoped_lock lock(service->cell->mutex);
        const auto& ids = service->cell->state.ids;
        const auto found = ids.find(id);
        if (found == ids.end()) return;
        action = found->second;
        run = service->recorder_action;
    }
    auto* recorder = app.try_state<RecorderService>();
    if (action == HotkeyAction::start_recording || action == HotkeyAction::stop) {
        bool shared = false;
        {
            std::scoped_lock lock(service->cell->mutex);
            auto& keys = service->cell->state.keys;
            const auto& start = keys[HotkeyAction::start_recording];
            const auto& stop = keys[HotkeyAction::stop];
            shared = start && stop && *start == *stop;
        }
        // The recorder's lock is taken only after the service's is released.
        if (shared)
            action = recorder && recorder_is_busy(*recorder) ? HotkeyAction::stop : HotkeyAction::start_recording;
    }
    if (action == HotkeyAction::start_recording) {
        app.emit_to("main", "recorder:start-requested");
        return;
    }
    if (!recorder) return;
    // Each press runs on its own thread; nobody waits for it.
    auto thread = platform::spawn_named_thread(
        std::string(kHotkeyThread), kHotkeyThreadStack,
        [action, recorder = *recorder, &app, run = std::move(run)] { hotkey_thread_main(action, recorder, app, run); });
    if (!thread) {
        framework::logger(kLibLog)->error("Could not start the hotkey worker: {}", thread.error().message());
        return;
    }
    thread->detach();
}

void hotkey_thread_main(HotkeyAction action, RecorderService recorder, framework::App& app,
                        const RecorderHotkeyAction& run) {
    if (run) run(action, recorder, app);
}

std::expected<void, std::string> set_up_global_shortcuts(framework::App& app) {
    auto added = app.add_plugin(std::make_unique<framework::GlobalShortcutPlugin>(&on_hotkey_event));
    if (!added) return added;
    register_stored_hotkeys(app, app_data_folder(app));
    return {};
}

}  // namespace pavix::app
