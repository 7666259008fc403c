#pragma once
// The application's commands on a model backend, for benchmarks that time a
// command as the page sends it: one user whose app data folder and default
// library are the folders given, and the listed commands granted to the main
// window.

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <utility>

#include "commands.h"
#include "library/edit_lock_session.h"
#include "library/library_service.h"
#include "pavix/framework/app.h"
#include "pavix/framework/testing.h"
#include "recorder/preferences.h"
#include "system/user.h"

namespace pavix::bench {

[[nodiscard]] inline std::unique_ptr<framework::App> make_app(const std::filesystem::path& app_data,
                                                              const std::filesystem::path& library_root,
                                                              std::initializer_list<const char*> commands) {
    app::User user;
    app::RecorderService recorder;
    recorder.user = user.cell;
    user.cell->record.app_data_folder = app_data;
    recorder.core->inner.library_folder = library_root;
    framework::Builder builder;
    builder.manage(user).manage(recorder).manage(app::make_library_service(recorder));
    builder.manage(app::EditLockSession{});
    builder.invoke_handler([](framework::Invoke call) { return app::dispatch_command(std::move(call)); });
    builder.backend(std::make_unique<framework::ModelBackend>());
    framework::Context context;
    for (const char* command : commands) context.permissions.grant(command, "", {"main"});
    return std::move(*builder.build(std::move(context)));
}

}  // namespace pavix::bench
