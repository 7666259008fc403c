#include "recorder/commands/discard.h"

#include <utility>

#include "pavix/capture-win32/input.h"
#include "pavix/framework/app.h"
#include "pavix/framework/invoke.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/platform/win32/clock.h"
#include "recorder/commands/reply.h"
#include "system/command_body.h"

namespace pavix::app {

namespace {

using capture::RecordingState;

constexpr std::uint8_t kKeyboardSwitch = 2;

RecorderStatus discard_status(const RecorderInner& inner) {
    return build_recorder_status(inner.state_machine, inner.session_id(), inner.mouse_source_is_hook);
}

// The session of an ended recording: its folder goes first (one already
// gone counts as deleted), then the session itself.
std::expected<RecorderStatus, CommandError> discard_ended(RecorderInner& inner, framework::App& app) {
    auto removed = library::default_file_system().remove_folder_all(inner.session->folder);
    if (!removed && removed.error().kind() != library::IoErrorKind::not_found)
        return std::unexpected(io_error_to_command_error(removed.error()));
    inner.session.reset();
    const RecorderStatus status = discard_status(inner);
    publish_recorder_status(app, status);
    return status;
}

}  // namespace

std::expected<RecorderStatus, CommandError> discard_recording(RecorderCore& core, framework::App& app,
                                                              const platform::Clock* clock) {
    const platform::Clock& time = clock ? *clock : win32::input_clock();
    std::scoped_lock lock(core.mutex);
    RecorderInner& inner = core.inner;
    if (!inner.session) return std::unexpected(CommandError{"noRecording", "There is no recording to discard."});
    if (inner.state_machine.lock()->state.is<RecordingState::Idle>()) return discard_ended(inner, app);

    {
        auto machine = inner.state_machine.lock();
        auto stopped = machine->transition_stop(time.tick_count());
        if (!stopped) return std::unexpected(CommandError{"invalidState", stopped.error().message()});
    }
    if (inner.input_source_handle) {
        inner.input_source_handle->shared()->capturing.exchange(false);
        if (inner.keyboard_registered)
            (void)capture_win32::send_input_command(*inner.input_source_handle, kKeyboardSwitch, 0);
    }
    if (!inner.capture_worker_stop || !inner.capture_worker_discard) {
        // No worker would ever end this recording: end the stop here and
        // discard it as an ended one.
        (void)inner.state_machine.lock()->transition_finish_stopping();
        return discard_ended(inner, app);
    }
    inner.capture_worker_stop->exchange(true);
    inner.capture_worker_discard->store(true);
    const RecorderStatus status = discard_status(inner);
    publish_recorder_status(app, status);
    return status;
}

void recorder_discard(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    reply_status_or_error(call.responder, discard_recording(*service.core, *call.app));
}

}  // namespace pavix::app
