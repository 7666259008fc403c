#include "recorder/start.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "pavix/capture-win32/input.h"
#include "pavix/capture/key_thread.h"
#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/platform/win32/clock.h"
#include "pavix/platform/win32/keyboard.h"
#include "recorder/commands/recorder_bar.h"
#include "recorder/supervisor.h"
#include "recorder/watchdog.h"
#include "system/policy.h"

namespace pavix::app {

namespace {

constexpr std::string_view kStartLog = "zuvrak_pavix_lib::recorder::recording";
constexpr std::uint8_t kKeyboardOn = 2;

}  // namespace

std::expected<std::optional<RecordingWording>, std::string> deserialize_recording_wording(const json::Value& value) {
    if (value.is_null()) return std::nullopt;
    if (const auto* object = value.as_object()) {
        const json::Value* language = object->find("language");
        const json::Value* tone = object->find("tone");
        if (!language || !language->is_string()) return std::unexpected("missing or invalid field `language`");
        if (!tone || !tone->is_string()) return std::unexpected("missing or invalid field `tone`");
        return RecordingWording{std::string(*language->as_str()), std::string(*tone->as_str())};
    }
    if (const auto* array = value.as_array()) {
        if (array->size() != 2) return std::unexpected("invalid length, expected a language and a tone");
        if (!(*array)[0].is_string() || !(*array)[1].is_string()) return std::unexpected("expected a text");
        return RecordingWording{std::string(*(*array)[0].as_str()), std::string(*(*array)[1].as_str())};
    }
    return std::unexpected("invalid type, expected a wording object");
}

CommandError uia_unavailable_error(const std::filesystem::path& folder, const capture::UiaStartError& error) {
    const std::string text = error.message();
    framework::logger(kStartLog)->error("recorder start: UI Automation unavailable: {}", text);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return {"uiaUnavailable", text};
}

CommandError invalid_state_error(const capture::TransitionError& error) { return {"invalidState", error.message()}; }

std::expected<void, std::string> place_and_show_recorder_bar(framework::Window& bar) {
    forget_waiting_bar_place();
    if (const auto position = remembered_bar_position()) {
        auto moved = bar.set_outer_position({position->first, position->second});
        if (!moved) return moved;
    } else {
        auto placed = place_recorder_bar(bar, BarPlace::centre);
        if (!placed) return placed;
    }
    return bar.show();
}

void join_ended_capture_worker(RecorderCore& core) {
    std::optional<platform::NamedThread> ended;
    {
        std::scoped_lock lock(core.mutex);
        if (!core.inner.capture_worker || !core.inner.state_machine.lock()->state.is<capture::RecordingState::Idle>())
            return;
        ended = std::move(core.inner.capture_worker);
        core.inner.capture_worker.reset();
        core.inner.capture_worker_stop.reset();
        core.inner.capture_worker_ended.reset();
    }
    ended->join();
}

void await_last_recording_end(RecorderCore& core, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit) {
    core.worker_ended.wait_for(lock, limit, [&core] {
        const RecorderInner& inner = core.inner;
        return !inner.capture_worker || !inner.capture_worker_ended || inner.capture_worker_ended->load() ||
               !inner.state_machine.lock()->state.is<capture::RecordingState::Idle>();
    });
}

std::expected<RecorderStatus, CommandError> start_recording_threads(RecorderService& service, RecorderInner& inner,
                                                                    framework::App& app, RecordingStart start) {
    const platform::Clock* clock_seam = start.clock ? start.clock : service.clock;
    const platform::Clock& clock = clock_seam ? *clock_seam : win32::input_clock();
    // The worker of the last recording: joined when it has ended; one still
    // in its end sequence would wait for this very mutex.
    if (inner.capture_worker) {
        if (!inner.capture_worker->ended()) {
            std::error_code ignored;
            std::filesystem::remove_all(start.folder, ignored);
            return std::unexpected(CommandError{"busy", "A recording is already in progress."});
        }
        inner.capture_worker->join();
        inner.capture_worker.reset();
        inner.capture_worker_stop.reset();
    }
    const OrganisationPolicy& policy = organisation_policy();
    const bool keys = start.keys && !policy.disable_keystroke_recording;
    const bool include_output = keys && start.output;
    const auto settle = std::chrono::milliseconds(std::clamp(start.settle_ms, kMinSettleMs, kMaxSettleMs));

    auto [field_sender, field_receiver] = platform::make_channel<capture::FieldEdit>();
    capture::SharedCell<capture::FocusedField> focused_field;
    if (keys) focused_field = capture::make_shared_cell<capture::FocusedField>();
    capture::UiaSetup setup{.field_edits = std::move(field_sender),
                            .sensitive_field_patterns = policy.sensitive_field_patterns,
                            .focused_field = focused_field,
                            .capture_state = inner.state_machine,
                            .keystrokes_recorded = keys};
    auto last_field_window = setup.last_field_window;
    // 1. UI Automation.
    framework::logger(kStartLog)->info("recorder start: waiting for UI Automation");
    auto uia = start.start_uia(std::move(setup));
    if (!uia) return std::unexpected(uia_unavailable_error(start.folder, uia.error()));
    // 2. The start transition, with the recording's flags under the same hold.
    framework::logger(kStartLog)->info("recorder start: UI Automation ready; showing indicator");
    {
        auto machine = inner.state_machine.lock();
        for (const std::string& exe : policy.excluded_apps) machine->exclude_app_in_session(exe);
        if (auto started = machine->transition_start(); !started)
            return std::unexpected(invalid_state_error(started.error()));
        machine->keys_recorded = keys;
        machine->record_app_switches = start.app_switch_steps || policy_locks_setting("AppSwitchSteps");
        machine->full_quality = start.original_quality && !policy_locks_setting("ScreenshotQuality");
    }
    bool bar_shown = false;
    const auto fail = [&](CommandError error) {
        {
            auto machine = inner.state_machine.lock();
            (void)machine->transition_stop(clock.tick_count());
            (void)machine->transition_finish_stopping();
        }
        std::error_code ignored;
        std::filesystem::remove_all(start.folder, ignored);
        if (bar_shown)
            if (framework::Window* shown = app.window("recorder-bar")) hide_recorder_bar(*shown);
        return std::unexpected(std::move(error));
    };
    // 3. The bar.
    framework::Window* bar = app.window("recorder-bar");
    if (!bar) return fail({"recorderBarUnavailable", "The recording indicator is unavailable."});
    if (auto shown = place_and_show_recorder_bar(*bar); !shown) return fail({"recorderBarUnavailable", shown.error()});
    bar_shown = true;
    if (auto focused = bar->set_focus(); !focused) return fail({"recorderBarUnavailable", focused.error()});
    framework::logger(kStartLog)->info("recorder start: indicator visible; registering mouse input");
    // 4. The input thread.
    auto source = capture_win32::start_input_source(inner.mouse_source_is_hook ? capture_win32::MouseSource::Hook
                                                                               : capture_win32::MouseSource::RawInput);
    if (!source) return fail({"inputUnavailable", source.error().message()});
    capture_win32::reset_input_queues(*source->shared());
    std::shared_ptr<capture_win32::InputShared> input = source->shared();

    capture::PipelineInputs inputs;
    inputs.input = input;
    inputs.lookup_requests = (*uia)->lookup_requests;
    inputs.lookup_replies = std::move((*uia)->lookup_replies);
    inputs.origin_requests = (*uia)->origin_requests;
    inputs.origin_replies = std::move((*uia)->origin_replies);
    inputs.open_menus = (*uia)->open_menus;
    inputs.focused_field = last_field_window;
    inputs.field_edits = std::move(field_receiver);
    inputs.config =
        capture::PipelineConfig{.target_monitor = inner.target_monitor, .monitor_scope = inner.capture_whole_monitor};
    inputs.state = inner.state_machine;

    // 5. The key thread, only when keystrokes are recorded.
    std::optional<KeyThreadHandle> key_thread;
    if (keys) {
        auto [records, record_receiver] = platform::make_channel<capture::PipelineFact>();
        if (auto on = capture_win32::send_input_command(*source, kKeyboardOn, 1); !on) {
            capture_win32::drop_input_source(*source);
            return fail({"keyboardUnavailable", on.error().message()});
        }
        capture::KeysStart key_start{
            .record_sender = std::move(records),
            .sensitive_field_patterns = policy.sensitive_field_patterns,
            .settle = settle,
            .target_monitor = inner.target_monitor,
            .include_output = include_output,
            .monitor_mode = inner.capture_whole_monitor,
            .start_focus = focused_field->with([](const capture::FocusedField& f) { return f; }),
            .state_machine = inner.state_machine,
            .focused_field = focused_field,
            .input = input,
            .caps_lock = (win32::GetKeyState(win32::VK_CAPITAL) & 1) != 0};
        // The pipeline logs its clicks into the very cell the key thread reads.
        inputs.key_thread =
            capture::KeyThreadLink{.records = std::move(record_receiver), .click_feed = key_start.click_feed};
        auto stop = key_start.stop;
        auto shared_keys = std::make_shared<capture::KeysStart>(std::move(key_start));
        auto thread =
            start.spawn("zuvrak-keys", 0, [shared_keys] { capture::run_keys_worker(std::move(*shared_keys)); });
        if (!thread) {
            capture_win32::drop_input_source(*source);
            return fail({"keyboardUnavailable", thread.error().message()});
        }
        key_thread = KeyThreadHandle{.stop = std::move(stop), .thread = std::move(*thread)};
    }
    // 6. A fresh heartbeat.
    service.heartbeat->store(now_unix_ms(clock));
    // 7. The worker's stop flag; capturing from now on.
    capture::StopFlag stop = capture::make_stop_flag();
    inputs.stop = stop;
    input->capturing.exchange(true);
    // 8. The capture worker, which owns the recording from here on.
    framework::logger(kStartLog)->info("recorder start: starting capture worker");
    RecordingSession session = new_recording_session(start.session_id, start.folder);
    auto shared_session =
        std::make_shared<CaptureSession>(CaptureSession{.app = &app,
                                                        .recorder = service,
                                                        .session = session,
                                                        .title = start.title,
                                                        .uia = std::move(*uia),
                                                        .inputs = std::move(inputs),
                                                        .key_thread = std::move(key_thread),
                                                        .mouse_source_is_hook = inner.mouse_source_is_hook,
                                                        .run_pipeline = start.run_pipeline,
                                                        .spawn_writer = start.spawn,
                                                        .clock = clock_seam,
                                                        .fs = start.fs});
    // Stored first: the worker's end sequence takes the input source from here.
    inner.input_source_handle.emplace(std::move(*source));
    inner.keyboard_registered = keys;
    std::optional<RecordingSession> previous = std::exchange(inner.session, std::move(session));
    // The worker moves the session out once it runs.
    auto discard = shared_session->discard;
    auto ended = shared_session->ended;
    auto worker =
        start.spawn("zuvrak-capture-worker", 0, [shared_session] { capture_worker_main(std::move(*shared_session)); });
    if (!worker) {
        input->capturing.exchange(false);
        // The key thread ends on its stop flag by itself: joining it here
        // would keep every recorder command waiting on the recorder's lock.
        if (shared_session->key_thread) {
            shared_session->key_thread->stop->store(true);
            shared_session->key_thread->thread.detach();
        }
        inner.keyboard_registered = false;
        inner.session = std::move(previous);
        capture_win32::drop_input_source(*inner.input_source_handle);
        inner.input_source_handle.reset();
        return fail({"workerStartFailed", worker.error().message()});
    }
    // 9. The watchdog.
    spawn_recorder_bar_watchdog({.app = &app,
                                 .stop_flag = stop,
                                 .recorder = service,
                                 .state_machine = inner.state_machine,
                                 .input = input,
                                 .clock = clock_seam,
                                 .spawn = start.spawn});
    // 10. The worker becomes the recorder's.
    inner.capture_worker = std::move(*worker);
    inner.capture_worker_stop = stop;
    inner.capture_worker_discard = std::move(discard);
    inner.capture_worker_ended = std::move(ended);
    const RecorderStatus status =
        build_recorder_status(inner.state_machine, inner.session_id(), inner.mouse_source_is_hook);
    framework::logger(kStartLog)->info("recorder start: capture worker running");
    publish_recorder_status(app, status);
    return status;
}

}  // namespace pavix::app
