#include "shell/startup.h"

#include "pavix/base/utf.h"
#include "pavix/capture-win32/com.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/autostart.h"
#include "pavix/framework/plugins/log.h"
#include "system/app_folder.h"
#include "system/command_error.h"
#include "system/registry.h"

namespace pavix::app {

void move_old_start_with_windows_entry(framework::App& app) {
    if (current_package_full_name()) return;
    auto run = open_registry_key(win32::HKEY_CURRENT_USER, kRunKey, win32::KEY_READ | win32::KEY_SET_VALUE);
    if (!run) return;
    if (!read_registry_value(*run, kOldRunValue)) return;
    auto log = framework::logger("zuvrak_pavix_lib::startup");
    const std::u16string name = base::utf8_to_utf16(kOldRunValue);
    if (const auto status = win32::RegDeleteValueW(run->get(), name.c_str()); status != 0) {
        const auto code = static_cast<win32::DWORD>(status);
        log->warn("couldn't remove the old Start with Windows entry: {}", windows_error_text(code));
        return;
    }
    auto* autostart = app.plugin<framework::AutostartPlugin>();
    auto enabled = autostart
                       ? autostart->enable()
                       : std::expected<void, std::string>(std::unexpected("the start-at-login plugin is missing"));
    if (!enabled) {
        log->warn("couldn't switch Start with Windows back on: {}", enabled.error());
        return;
    }
    log->info("Start with Windows moved to the new name");
}

std::string_view startup_task_state_name(win32::runtime::StartupTaskState state) {
    using enum win32::runtime::StartupTaskState;
    switch (state) {
        case DisabledByUser:
            return "disabledByUser";
        case Enabled:
            return "enabled";
        case DisabledByPolicy:
            return "disabledByPolicy";
        case EnabledByPolicy:
            return "enabledByPolicy";
        default:
            return "disabled";
    }
}

namespace {

using StartupStateResult = win32::runtime::RuntimeResult<win32::runtime::StartupTaskState>;

// The state's name, or null for no task or a failed call.
json::Value startup_state_reply(const std::optional<StartupStateResult>& state) {
    if (!state || !*state) return json::Value();
    return json::Value(std::string(startup_task_state_name(**state)));
}

// The task's state now; nothing when there is no task.
std::optional<StartupStateResult> read_startup_task_state() {
    auto task = capture_win32::startup_task();
    if (!task) return std::nullopt;
    return task->State();
}

// The state after the request; nothing when there is no task.
std::optional<StartupStateResult> request_startup_task(bool enabled) {
    auto task = capture_win32::startup_task();
    if (!task) return std::nullopt;
    if (enabled) return task->RequestEnableAsync();
    if (auto disabled = task->Disable(); !disabled) return std::unexpected(disabled.error());
    return task->State();
}

}  // namespace

// The task object is released before the answer goes out.
void startup_task_state(framework::Invoke& call) {
    call.responder.resolve(startup_state_reply(read_startup_task_state()));
}

void startup_task_set(framework::Invoke& call) {
    auto enabled = framework::arg<bool>(call, "enabled");
    if (!enabled) return call.responder.reject_text(enabled.error());
    call.responder.resolve(startup_state_reply(request_startup_task(*enabled)));
}

}  // namespace pavix::app
