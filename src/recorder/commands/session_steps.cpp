#include "recorder/commands/session_steps.h"

#include "pavix/framework/app.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/durable_write.h"
#include "recorder/commands/drafts.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/session_folders.h"
#include "recorder/recorder_service.h"

namespace pavix::app {
namespace {

using std::filesystem::path;

// Stores a new step; a step id already stored keeps its file.
std::expected<void, CommandError> store_step(RecorderService& service, std::string_view session_id,
                                             const json::Value& step) {
    library::FileSystem& fs = library::default_file_system();
    std::scoped_lock lock(service.core->mutex);
    const path folder = PAVIX_TRY(resolve_session_folder(service.core->inner, service.user.get(), session_id, fs));
    const std::string id = PAVIX_TRY(check_step_id(step));
    const path target = folder / "steps" / (id + ".json");
    if (fs.symlink_metadata(target)) return {};
    json::Value stamped = step;
    stamped.as_object()->insert_or_assign("updatedBy", PAVIX_TRY(read_session_author(folder)));
    const std::string text = json::to_json_pretty(stamped);
    if (auto written = library::write_file_via_tmp(target, library::bytes_of(text), fs); !written)
        return std::unexpected(io_error_to_command_error(written.error()));
    return {};
}

}  // namespace

std::expected<std::string, CommandError> read_session_author(const path& session_folder) {
    const json::Value session = PAVIX_TRY(read_session_json(session_folder / "session.json"));
    const json::Value* author = session.find("author");
    const std::string* name = author ? author->as_string() : nullptr;
    return name ? *name : std::string();
}

void recorder_append_step(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    const auto step = PAVIX_READ_CALL(call, framework::arg<json::Value>(call, "step"));
    if (auto stored = store_step(service, session_id, step); !stored) return reject(call.responder, stored.error());

    framework::App& app = *call.app;
    const json::Value* action = step.find("action");
    if (action && action->as_str() == "keypress") publish_recorder_status(app, recorder_status_snapshot(*service.core));
    // The step is stored; a window that cannot be told reads it later.
    emit_json_event(app, "recorder:step-added", json::Object{{"sessionId", session_id}, {"step", step}});
    call.responder.resolve(nullptr);
}

void recorder_get_session_steps(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    std::expected<json::Value, CommandError> reply = [&]() -> std::expected<json::Value, CommandError> {
        std::scoped_lock lock(service.core->mutex);
        const path folder = PAVIX_TRY(resolve_session_folder(service.core->inner, service.user.get(), session_id));
        return json::Array(PAVIX_TRY(read_session_steps(folder / "steps")));
    }();
    respond_value(call.responder, reply);
}

}  // namespace pavix::app
