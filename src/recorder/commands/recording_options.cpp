#include "recorder/commands/recording_options.h"

#include <algorithm>
#include <string>

#include "pavix/base/ascii.h"
#include "pavix/capture-win32/input.h"
#include "pavix/framework/app.h"
#include "pavix/text/unicode.h"
#include "recorder/commands/frame.h"
#include "recorder/recorder_service.h"
#include "system/policy.h"

namespace pavix::app {
namespace {

using capture::RecordingState;

bool options_state_is_idle(RecorderInner& inner) {
    return inner.state_machine.lock()->state.is<RecordingState::Idle>();
}

// Under the core's lock: builds the status, publishes it and answers it.
void answer_options_status(framework::Invoke& call, RecorderInner& inner) {
    const RecorderStatus status =
        build_recorder_status(inner.state_machine, inner.session_id(), inner.mouse_source_is_hook);
    publish_recorder_status(*call.app, status);
    call.responder.resolve_json_text(serialize_recorder_status(status));
}

}  // namespace

bool valid_executable_name(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    const bool allowed = std::ranges::all_of(name, [](char c) {
        return base::is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_';
    });
    return allowed && name.size() >= 4 && base::eq_ignore_ascii_case(name.substr(name.size() - 4), ".exe");
}

void recorder_set_capture_mode(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto mode = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "mode"));
    if (mode != "monitor" && mode != "window")
        return reject(call.responder, {"invalidCaptureMode", "Unknown screenshot mode."});
    std::scoped_lock lock(service.core->mutex);
    RecorderInner& inner = service.core->inner;
    if (!options_state_is_idle(inner))
        return reject(call.responder, {"recordingActive", "Change screenshot mode after the recording has stopped."});
    // An organisation that locks the screenshot mode keeps the window: asking succeeds and changes nothing else.
    inner.capture_whole_monitor = mode == "monitor" && !policy_locks_setting("ScreenshotMode");
    call.responder.resolve_json_text("null");
}

void recorder_exclude_app(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto exe_name = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "exeName"));
    if (!valid_executable_name(exe_name))
        return reject(call.responder, {"invalidExecutable", "Choose an application captured during this recording."});
    std::scoped_lock lock(service.core->mutex);
    RecorderInner& inner = service.core->inner;
    inner.state_machine.lock()->exclude_app_in_session(exe_name);
    answer_options_status(call, inner);
}

void recorder_include_app(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto exe_name = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "exeName"));
    if (!valid_executable_name(exe_name))
        return reject(call.responder, {"invalidExecutable", "The application name is invalid."});
    const auto& policy_apps = organisation_policy().excluded_apps;
    if (std::ranges::any_of(policy_apps,
                            [&](const std::string& app) { return base::eq_ignore_ascii_case(app, exe_name); }))
        return reject(call.responder, {"setByPolicy", "Your organisation has excluded this app from recording."});
    std::scoped_lock lock(service.core->mutex);
    RecorderInner& inner = service.core->inner;
    {
        const std::string name = base::to_ascii_lower(text::trim_white_space(exe_name));
        auto machine = inner.state_machine.lock();
        auto& list = machine->excluded_apps;
        if (const auto found = std::ranges::find(list, name); found != list.end()) list.erase(found);
    }
    answer_options_status(call, inner);
}

void recorder_set_input_source(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto source = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "source"));
    std::scoped_lock lock(service.core->mutex);
    RecorderInner& inner = service.core->inner;
    bool changeable = false;
    {
        const auto machine = inner.state_machine.lock();
        const auto* paused = machine->state.get_if<RecordingState::Paused>();
        changeable = machine->state.is<RecordingState::Idle>() ||
                     (paused && paused->reason.is<capture::PauseReason::InputStopped>());
    }
    if (!changeable)
        return reject(call.responder,
                      {"recordingActive", "Change the input method while idle or while input is paused."});
    if (source != "hook" && source != "rawInput")
        return reject(call.responder, {"invalidInputSource", "Unknown input source."});
    const bool hook = source == "hook";
    if (inner.input_source_handle) {
        const auto source_kind = hook ? capture_win32::MouseSource::Hook : capture_win32::MouseSource::RawInput;
        auto switched =
            capture_win32::send_input_command(*inner.input_source_handle, 0, static_cast<std::uint8_t>(source_kind));
        if (!switched) return reject(call.responder, {"inputSourceFailed", switched.error().message()});
    }
    inner.mouse_source_is_hook = hook;
    answer_options_status(call, inner);
}

}  // namespace pavix::app
