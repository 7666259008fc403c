#include "recorder/commands/restart_points.h"

#include "pavix/base/saturating.h"
#include "pavix/framework/app.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/platform/win32/clock.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/session_folders.h"
#include "recorder/recorder_service.h"

namespace pavix::app {
namespace {

using capture::RecordingState;
using std::filesystem::path;

const CommandError kNotRecording{"notRecording", "Start again works while a recording is running."};
const CommandError kNothingToUndo{"nothingToUndo", "There is nothing to undo."};

struct Restarted {
    std::string session_id;
    std::optional<std::uint64_t> after_sequence;
    RecorderStatus status;
};

// "recorder:restarted", then "recorder:state"; after the core's lock is gone.
void tell_restart(framework::App& app, const Restarted& restarted) {
    const json::Value payload = json::Object{
        {"afterSequence", restarted.after_sequence ? json::Value(*restarted.after_sequence) : json::Value(nullptr)},
        {"sessionId", restarted.session_id},
    };
    emit_json_event(app, "recorder:restarted", payload);
    publish_recorder_status(app, restarted.status);
}

std::expected<Restarted, CommandError> start_again(RecorderCore& core) {
    std::scoped_lock lock(core.mutex);
    RecorderInner& inner = core.inner;
    {
        const auto machine = inner.state_machine.lock();
        if (machine->state.is<RecordingState::Idle>() || machine->state.is<RecordingState::Stopping>())
            return std::unexpected(kNotRecording);
    }
    if (!inner.session) return std::unexpected(kNotRecording);
    RecordingSession& session = *inner.session;
    const std::uint64_t after_sequence = session.fact_sequence->load(std::memory_order_seq_cst);
    PAVIX_TRY(write_restart_point(session.folder, after_sequence));

    RestartUndo undo{.restart_point = session.restart_point};
    {
        auto machine = inner.state_machine.lock();
        undo.step_count = std::exchange(machine->step_count, 0);
        undo.missed_count = std::exchange(machine->missed_count, 0);
        undo.restart_tick = std::exchange(machine->restart_tick, win32::input_clock().tick_count());
    }
    session.undo = undo;
    session.restart_point = after_sequence;
    return Restarted{session.id, after_sequence,
                     build_recorder_status(inner.state_machine, inner.session_id(), inner.mouse_source_is_hook)};
}

std::expected<Restarted, CommandError> undo_start_again(RecorderCore& core) {
    std::scoped_lock lock(core.mutex);
    RecorderInner& inner = core.inner;
    if (!inner.session || !inner.session->undo) return std::unexpected(kNothingToUndo);
    RecordingSession& session = *inner.session;
    const RestartUndo undo = *session.undo;
    {
        const auto machine = inner.state_machine.lock();
        if (machine->step_count != 0 || machine->missed_count != 0)
            return std::unexpected(
                CommandError{"tooLate", "New steps were recorded after starting again, so it can't be undone."});
    }
    PAVIX_TRY(write_restart_point(session.folder, undo.restart_point));
    {
        auto machine = inner.state_machine.lock();
        machine->step_count = base::saturating_add(machine->step_count, undo.step_count);
        machine->missed_count = base::saturating_add(machine->missed_count, undo.missed_count);
        machine->restart_tick = undo.restart_tick;
    }
    session.restart_point = undo.restart_point;
    session.undo.reset();
    return Restarted{session.id, undo.restart_point,
                     build_recorder_status(inner.state_machine, inner.session_id(), inner.mouse_source_is_hook)};
}

void answer_restart(framework::Invoke& call, std::expected<Restarted, CommandError> (*change)(RecorderCore&)) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    auto restarted = change(*service.core);
    if (!restarted) return reject(call.responder, restarted.error());
    tell_restart(*call.app, *restarted);
    call.responder.resolve_json_text(serialize_recorder_status(restarted->status));
}

}  // namespace

std::optional<std::uint64_t> read_restart_point(const path& session_folder) {
    const auto value = read_session_json(session_folder / kRestartFile);
    if (!value) return std::nullopt;
    const json::Value* after = value->find("afterSequence");
    return after ? after->as_u64() : std::nullopt;
}

std::expected<void, CommandError> write_restart_point(const path& session_folder,
                                                      std::optional<std::uint64_t> after_sequence) {
    const path target = session_folder / kRestartFile;
    if (after_sequence)
        return write_session_json_atomically(target,
                                             json::Object{{"afterSequence", *after_sequence}, {"formatVersion", 1}});
    auto removed = library::default_file_system().remove_file(target);
    if (!removed && removed.error().kind() != library::IoErrorKind::not_found)
        return std::unexpected(io_error_to_command_error(removed.error()));
    return {};
}

void recorder_start_again(framework::Invoke& call) { answer_restart(call, &start_again); }

void recorder_undo_start_again(framework::Invoke& call) { answer_restart(call, &undo_start_again); }

void recorder_get_restart_point(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    std::expected<json::Value, CommandError> reply = [&]() -> std::expected<json::Value, CommandError> {
        std::scoped_lock lock(service.core->mutex);
        const path folder = PAVIX_TRY(resolve_session_folder(service.core->inner, service.user.get(), session_id));
        const auto point = read_restart_point(folder);
        return point ? json::Value(*point) : json::Value(nullptr);
    }();
    respond_value(call.responder, reply);
}

}  // namespace pavix::app
