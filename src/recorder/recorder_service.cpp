#include "recorder/recorder_service.h"

#include <chrono>
#include <limits>

#include "browser_link/state.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/json/write.h"
#include "pavix/json/writer.h"
#include "pavix/platform/win32.h"
#include "recorder/commands/recorder_bar.h"
#include "recorder/fact_channel.h"
#include "recorder/journal.h"
#include "recorder/supervisor.h"

namespace pavix::app {
namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksPerMilli = 10'000;
constexpr std::uint64_t kUnixEpochTicks = 116'444'736'000'000'000;

using capture::RecordingState;

std::mutex g_tray_label_mutex;
std::optional<std::string> g_tray_label;  // guarded by g_tray_label_mutex; the last label sent to the tray

// Tells the connected browsers when recording activity starts or ends; a
// change between Recording and Degraded is no change to them.
void tell_browser_link(framework::App& app, const RecorderStatus& status) {
    BrowserLinkState* link = browser_link_state(app);
    if (!link) return;
    const bool active = status.state == "recording" || status.state == "degraded";
    {
        std::scoped_lock lock(link->mutex);
        if (link->link.recording == active) return;
        link->link.recording = active;
        for (const BrowserConnection& connection : link->link.connections) {
            if (connection.kind == BrowserKind::closed || !connection.outgoing) continue;
            (void)connection.outgoing->send(RecordingMessage{active});  // a closed queue refuses: passed over
        }
    }
    // Reports of a recording that has ended pair with nothing any more.
    if (!active) {
        std::scoped_lock reports(link->reports_mutex);
        link->reports.clear();
    }
}

}  // namespace

RecordingSession new_recording_session(std::string id, std::filesystem::path folder) {
    return RecordingSession{.id = std::move(id),
                            .folder = std::move(folder),
                            .restart_point = std::nullopt,
                            .undo = std::nullopt,
                            .fact_sequence = std::make_shared<std::atomic<std::uint64_t>>(0),
                            .missed_facts = std::make_shared<MissedFacts>(),
                            .pending_facts = std::make_shared<PendingFacts>()};
}

RecorderStatus build_recorder_status(const capture::SharedStateMachine& machine,
                                     const std::optional<std::string>& session_id, bool mouse_source_is_hook) {
    const auto m = machine.lock();
    RecorderStatus status;
    const RecordingState& state = m->state;
    if (state.is<RecordingState::Idle>()) {
        status.state = "idle";
    } else if (state.is<RecordingState::Recording>()) {
        status.state = "recording";
    } else if (const auto* paused = state.get_if<RecordingState::Paused>()) {
        status.state = "paused";
        status.reason = capture::to_string(paused->reason);
    } else if (const auto* degraded = state.get_if<RecordingState::Degraded>()) {
        status.state = "degraded";
        status.reason = capture::to_string(degraded->reason);
    } else {
        status.state = "stopping";
    }
    if (session_id) {
        status.session_id = session_id;
        status.step_count = m->step_count;
        status.missed_count = m->missed_count;
        status.other_screen_clicks = m->other_screen_clicks;
    }
    status.input_source = mouse_source_is_hook ? InputSource::hook : InputSource::raw_input;
    const bool idle = state.is<RecordingState::Idle>();
    status.keys_recorded = m->keys_recorded && !idle;
    status.waiting_for_keys =
        session_id.has_value() && m->waiting_for_keys && !idle && !state.is<RecordingState::Stopping>();
    return status;
}

RecorderStatus recorder_status_snapshot(RecorderCore& core) {
    std::scoped_lock lock(core.mutex);
    return build_recorder_status(core.inner.state_machine, core.inner.session_id(), core.inner.mouse_source_is_hook);
}

std::string serialize_recorder_status(const RecorderStatus& s) {
    return json::compact_text([&](json::Writer& out) {
        out.begin_object().key("state").string(s.state).key("reason");
        if (s.reason)
            out.string(*s.reason);
        else
            out.null();
        out.key("sessionId");
        if (s.session_id)
            out.string(*s.session_id);
        else
            out.null();
        out.key("stepCount").integer(s.step_count).key("missedCount").integer(s.missed_count);
        out.key("otherScreenClicks").integer(s.other_screen_clicks);
        out.key("inputSource").string(s.input_source == InputSource::hook ? "hook" : "rawInput");
        out.key("keysRecorded").boolean(s.keys_recorded).key("waitingForKeys").boolean(s.waiting_for_keys);
        out.end_object();
    });
}

std::string tray_status_label(const RecorderStatus& status) {
    std::string label;
    if (status.state == "recording")
        label = "Recording";
    else if (status.state == "degraded")
        label = "Recording may be missing clicks";
    else if (status.state == "stopping")
        label = "Finishing recording";
    else if (status.state == "paused")
        label = status.reason && status.reason->starts_with("IndicatorLost")
                    ? "Paused: the recording bar stopped responding"
                    : "Paused";
    else
        label = "Ready to record";
    if (status.keys_recorded && status.state != "idle") label += ", keys recorded";
    return label;
}

void publish_recorder_status(framework::App& app, const RecorderStatus& status) {
    try {
        app.emit("recorder:state", serialize_recorder_status(status));
    } catch (...) {
        // Publishing never fails to its caller: the browsers and the tray are still told.
    }
    tell_browser_link(app, status);
    std::string label = tray_status_label(status);
    {
        std::scoped_lock lock(g_tray_label_mutex);
        if (g_tray_label == label) return;
        g_tray_label = label;
    }
    app.run_on_main([&app, label = std::move(label)]() mutable {
        if (auto* tray = app.tray(); tray && tray->id == "main") app.set_tray_tooltip(std::move(label));
    });
}

void emit_json_event(framework::App& app, std::string_view name, const json::Value& value) {
    try {
        app.emit(name, json::to_json_compact(value));
    } catch (...) {
        // An event that cannot be delivered changes nothing that was done.
    }
}

void emit_recorder_error(framework::App& app, const CommandError& error) {
    emit_json_event(app, "recorder:error", command_error_to_json(error));
}

bool recorder_is_busy(RecorderService& service) {
    std::scoped_lock lock(service.core->mutex);
    return !service.core->inner.state_machine.lock()->state.is<RecordingState::Idle>();
}

std::uint64_t heartbeat_millis(std::uint64_t file_time) {
    if (file_time < kUnixEpochTicks) return 0;
    const std::uint64_t d = file_time - kUnixEpochTicks;
    return d / kTicksPerSecond * 1000 + d % kTicksPerSecond / kTicksPerMilli;
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::uint64_t system_file_time_now() {
    const auto since_1970 =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::int64_t ticks = since_1970 / 100;
    if (ticks >= 0) return kUnixEpochTicks + static_cast<std::uint64_t>(ticks);
    const auto before = static_cast<std::uint64_t>(-ticks);
    return before > kUnixEpochTicks ? 0 : kUnixEpochTicks - before;
}

void recorder_bar_heartbeat(framework::Invoke& call) {
    auto service = framework::service<RecorderService>(call, "service");
    if (!service) return call.responder.reject_text(service.error());
    const platform::Clock& clock = (*service)->clock ? *(*service)->clock : win32::input_clock();
    (*service)->heartbeat->store(unix_millis(clock.system_now()), std::memory_order_seq_cst);
    call.responder.resolve(nullptr);
}

RecorderStatus end_shortcut_wait(RecorderService& service, bool added) {
    RecorderCore& core = *service.core;
    std::scoped_lock lock(core.mutex);
    {
        auto machine = core.inner.state_machine.lock();
        const RecordingState& state = machine->state;
        if (machine->waiting_for_keys && added && !state.is<RecordingState::Idle>() &&
            !state.is<RecordingState::Stopping>())
            machine->count_step();
        machine->waiting_for_keys = false;
    }
    return build_recorder_status(core.inner.state_machine, core.inner.session_id(), core.inner.mouse_source_is_hook);
}

void recorder_close_shortcut_popup(framework::Invoke& call) {
    framework::App& app = *call.app;
    auto service = framework::service<RecorderService>(call, "service");
    if (!service) return call.responder.reject_text(service.error());
    auto added = framework::arg<bool>(call, "added");
    if (!added) return call.responder.reject_text(added.error());

    // The recorder's side is done before the window is looked up, so the
    // flag is cleared and the status told even when the pop-up is gone.
    publish_recorder_status(app, end_shortcut_wait(**service, *added));
    framework::Window* popup = app.window("shortcut-popup");
    if (!popup) return reject(call.responder, {"shortcutPopupUnavailable", "The popup is unavailable."});
    popup->hide();
    call.responder.resolve(nullptr);
}

void handle_recorder_window_event(framework::WindowEvent& event) {
    framework::Window& window = event.window;
    if (event.kind == framework::WindowEventKind::moved && window.label() == kRecorderBarLabel)
        return place_waiting_recorder_bar(window);
    if (event.kind == framework::WindowEventKind::resized && window.label() == kRecorderBarLabel)
        return follow_recorder_bar_size(window);
    if (event.kind != framework::WindowEventKind::close_requested) return;
    if (window.label() == "recorder-bar") {
        // The bar is hidden, not gone: without it the watchdog pauses the
        // recording, and resuming or the next recording shows it again.
        event.prevent_close = true;
        hide_recorder_bar(window);
    } else if (window.label() == "shortcut-popup") {
        // As its Cancel: no step, and the recorder no longer waits for keys.
        event.prevent_close = true;
        if (RecorderService* service = recorder_service_state(window.app()))
            publish_recorder_status(window.app(), end_shortcut_wait(*service, false));
        (void)window.hide();
    }
}

RecorderService* recorder_service_state(framework::App& app) { return app.try_state<RecorderService>(); }

}  // namespace pavix::app
