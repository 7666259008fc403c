// The hotkey commands of the settings page: the five status rows, setting or
// clearing one action's combination, going back to the defaults, and
// suspending the hotkeys while the page records a new combination. All four
// run on the event-loop thread and hold the service's mutex from their first
// look at it to the building of the rows.

#include <fmt/format.h>

#include <set>

#include "pavix/base/ascii.h"
#include "pavix/capture-win32/window.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/json/writer.h"
#include "pavix/platform/win32.h"
#include "shell/hotkeys.h"

namespace pavix::framework {

// An action argument reads by its name; any other value is the framework's
// argument error.
template <>
struct ArgType<app::HotkeyAction> {
    static std::expected<app::HotkeyAction, json::Error> read(const json::Value& value) {
        return app::hotkey_action_words().read(value);
    }
};

}  // namespace pavix::framework

namespace pavix::app {
namespace {

constexpr std::string_view kProgramNamePrefix = "zuvrak-pavix";

win32::BOOL collect_window_process(win32::HWND window, win32::LPARAM into) {
    win32::DWORD pid = 0;
    (void)win32::GetWindowThreadProcessId(window, &pid);
    reinterpret_cast<std::vector<win32::DWORD>*>(into)->push_back(pid);
    return win32::TRUE;
}

// Whether another copy of the program runs: a process with a top-level
// window whose program file name begins with "zuvrak-pavix".
bool other_copy_running() {
    std::vector<win32::DWORD> pids;
    (void)win32::EnumWindows(&collect_window_process, reinterpret_cast<win32::LPARAM>(&pids));
    const win32::DWORD own = win32::GetCurrentProcessId();
    std::set<win32::DWORD> examined;
    for (const win32::DWORD pid : pids) {
        if (pid == 0 || pid == own || !examined.insert(pid).second) continue;
        const auto name = capture_win32::process_exe_name(pid);
        if (!name) continue;
        const std::string lower = base::to_ascii_lower(*name);
        if (lower.size() >= 12 && lower.starts_with(kProgramNamePrefix)) return true;
    }
    return false;
}

void answer_rows(framework::Invoke& call, const HotkeyState& state) {
    call.responder.resolve_json_text(hotkey_status_json(hotkey_status_list(state)));
}

std::expected<HotkeyService*, std::string> hotkey_service(framework::Invoke& call) {
    return framework::service<HotkeyService>(call, "service");
}

}  // namespace

std::vector<HotkeyStatus> hotkey_status_list(const HotkeyState& state) {
    std::vector<HotkeyStatus> rows;
    bool any_unregistered = false;
    for (const HotkeyAction action : kHotkeyActions) {
        HotkeyStatus row{.action = action};
        if (const auto found = state.keys.find(action); found != state.keys.end()) row.keys = found->second;
        if (row.keys) {
            if (auto shortcut = framework::parse_accelerator(*row.keys)) {
                const auto held = state.ids.find(shortcut->id());
                const bool in_force =
                    held != state.ids.end() && (held->second == action || hotkey_partner(action) == held->second);
                row.registered = in_force || state.suspended;
            }
            any_unregistered = any_unregistered || !row.registered;
        }
        rows.push_back(std::move(row));
    }
    if (any_unregistered && other_copy_running()) {
        for (auto& row : rows) row.held_by_pavix = row.keys && !row.registered;
    }
    return rows;
}

std::string hotkey_status_json(const std::vector<HotkeyStatus>& rows) {
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_array();
        for (const auto& row : rows) {
            writer.begin_object().key("action").string(hotkey_action_name(row.action)).key("keys");
            if (row.keys)
                writer.string(*row.keys);
            else
                writer.null();
            writer.key("registered").boolean(row.registered).key("heldByPavix").boolean(row.held_by_pavix);
            writer.end_object();
        }
        writer.end_array();
    });
}

void hotkeys_get(framework::Invoke& call) {
    auto service = hotkey_service(call);
    if (!service) return call.responder.reject_text(service.error());
    std::scoped_lock lock((*service)->cell->mutex);
    answer_rows(call, (*service)->cell->state);
}

void hotkeys_set(framework::Invoke& call) {
    framework::App& app = *call.app;
    auto service = hotkey_service(call);
    if (!service) return call.responder.reject_text(service.error());
    auto action = framework::arg<HotkeyAction>(call, "action");
    if (!action) return call.responder.reject_text(action.error());
    auto keys = framework::arg<std::optional<std::string>>(call, "keys");
    if (!keys) return call.responder.reject_text(keys.error());

    std::optional<std::string> wanted;
    if (*keys) {
        wanted = normalize_accelerator(**keys);
        if (!wanted)
            return reject(call.responder, {"invalidShortcut", "Use Ctrl or Alt with a letter, number or F-key."});
    }
    std::scoped_lock lock((*service)->cell->mutex);
    HotkeyState& state = (*service)->cell->state;
    const auto partner = hotkey_partner(*action);
    if (wanted) {
        for (const HotkeyAction other : kHotkeyActions) {
            if (other == *action || other == partner) continue;
            if (state.keys[other] == wanted)
                return reject(call.responder, {"shortcutInUse", fmt::format("That combination is already used for {}.",
                                                                            hotkey_action_label(other))});
        }
    }

    const std::optional<std::string> old = state.keys[*action];
    if (old) {
        if (partner && state.keys[*partner] == old) {
            // The partner shares the combination: the registration stays in
            // force for it.
            if (auto shortcut = framework::parse_accelerator(*old)) {
                const auto held = state.ids.find(shortcut->id());
                if (held != state.ids.end() && held->second == *action) held->second = *partner;
            }
        } else {
            unregister_hotkey(app, state, *old);
        }
    }
    if (wanted && !register_hotkey(app, state, *action, *wanted)) {
        if (old) (void)register_hotkey(app, state, *action, *old);
        return reject(call.responder,
                      {"shortcutTaken", "Windows or another app already uses that combination. Try a different one."});
    }
    state.keys[*action] = wanted;
    // A failed save leaves the new binding in force for the rest of the run.
    if (auto saved = save_stored_hotkeys(state, *(*service)->fs); !saved) return reject(call.responder, saved.error());
    answer_rows(call, state);
}

void hotkeys_reset(framework::Invoke& call) {
    framework::App& app = *call.app;
    auto service = hotkey_service(call);
    if (!service) return call.responder.reject_text(service.error());
    std::scoped_lock lock((*service)->cell->mutex);
    HotkeyState& state = (*service)->cell->state;
    for (const auto& [action, text] : state.keys)
        if (text) unregister_hotkey(app, state, *text);
    for (const HotkeyAction action : kHotkeyActions) {
        (void)register_hotkey(app, state, action, default_hotkey(action));
        state.keys[action] = std::string(default_hotkey(action));
    }
    if (auto saved = save_stored_hotkeys(state, *(*service)->fs); !saved) return reject(call.responder, saved.error());
    answer_rows(call, state);
}

void hotkeys_suspend(framework::Invoke& call) {
    framework::App& app = *call.app;
    auto service = hotkey_service(call);
    if (!service) return call.responder.reject_text(service.error());
    auto suspended = framework::arg<bool>(call, "suspended");
    if (!suspended) return call.responder.reject_text(suspended.error());
    std::scoped_lock lock((*service)->cell->mutex);
    HotkeyState& state = (*service)->cell->state;
    if (state.suspended != *suspended) {
        state.suspended = *suspended;
        // Neither the bindings nor the file change.
        for (const HotkeyAction action : kHotkeyActions) {
            const std::optional<std::string> text = state.keys[action];
            if (!text) continue;
            if (*suspended)
                unregister_hotkey(app, state, *text);
            else
                (void)register_hotkey(app, state, action, *text);
        }
    }
    answer_rows(call, state);
}

}  // namespace pavix::app
