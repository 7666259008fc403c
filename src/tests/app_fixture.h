#pragma once
// An application with the managed services and the dispatcher, on a model
// backend, for calling commands as a page would.

#include <memory>

#include "browser_link/state.h"
#include "commands.h"
#include "library/edit_lock_session.h"
#include "library/library_service.h"
#include "pavix/framework/args.h"
#include "pavix/framework/testing.h"
#include "pavix/json/parse.h"
#include "recorder/recorder_service.h"
#include "shell/hotkeys.h"
#include "shell/main_window.h"
#include "updates/update_service.h"

namespace pavix::app::testing {

struct Services {
    User user;
    RecorderService recorder;
    CloseGuard guard;
};

inline std::unique_ptr<framework::App> make_app(Services& services, framework::PermissionTable permissions) {
    framework::Builder builder;
    services.recorder.user = services.user.cell;
    builder.manage(services.user).manage(services.recorder).manage(HotkeyService{}).manage(services.guard);
    builder.invoke_handler([](framework::Invoke call) { return dispatch_command(std::move(call)); });
    builder.backend(std::make_unique<framework::ModelBackend>());
    framework::Context context;
    context.permissions = std::move(permissions);
    return std::move(*builder.build(std::move(context)));
}

// Grants every application command to "main".
inline framework::PermissionTable all_to_main() {
    framework::PermissionTable table;
    for (const auto& command : command_table()) table.grant(std::string(command.name), "", {"main"});
    return table;
}

inline framework::Payload json_args(std::string_view text) {
    return framework::JsonArgs{*json::parse_json_value(text)};
}

}  // namespace pavix::app::testing
