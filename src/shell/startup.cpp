#include "shell/startup.h"

#include "command_error.h"
#include "pavix/base/utf.h"
#include "pavix/framework/plugins/autostart.h"
#include "pavix/framework/plugins/log.h"
#include "shell/app_folder.h"
#include "shell/registry.h"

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

}  // namespace pavix::app
