#include "recorder/actions.h"

#include <algorithm>
#include <string>
#include <utility>

#include "pavix/base/ascii.h"
#include "pavix/capture-win32/focus.h"
#include "pavix/capture-win32/input.h"
#include "pavix/capture-win32/window.h"
#include "pavix/capture/pipeline.h"
#include "pavix/capture/programs.h"
#include "pavix/capture/screenshot.h"
#include "pavix/capture/uia/readable.h"
#include "pavix/framework/app.h"
#include "pavix/framework/invoke.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/platform/win32/clock.h"
#include "pavix/platform/win32/processes.h"
#include "pavix/platform/win32/window_queries.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/recorder_bar.h"
#include "recorder/fact_channel.h"
#include "recorder/journal.h"
#include "recorder/start.h"
#include "recorder/watchdog.h"

namespace pavix::app {

namespace {

using capture::PauseReason;
using capture::RecordingState;

constexpr std::string_view kActionsLog = "zuvrak_pavix_lib::recorder::recording";
constexpr std::uint8_t kKeyboardCommand = 2;
constexpr std::uint8_t kReapplyCommand = 1;

CommandError not_ready() { return {"notReady", "The recorder is not initialized."}; }

RecorderStatus status_of(const RecorderInner& inner) {
    return build_recorder_status(inner.state_machine, inner.session_id(), inner.mouse_source_is_hook);
}

void set_capturing(RecorderInner& inner, bool on) {
    if (inner.input_source_handle) inner.input_source_handle->shared()->capturing.exchange(on);
}

// The check that belongs to the reason of a pause; nothing when resuming may go on.
std::optional<CommandError> resume_refusal(RecorderInner& inner, const PauseReason& reason,
                                           std::uint64_t bar_heartbeat_ms, const platform::Clock& clock) {
    if (reason.is<PauseReason::ExcludedApp>()) {
        const auto front = capture_win32::foreground_window_info();
        if (!front || !front->exe_path) return std::nullopt;
        const bool excluded = capture::window_is_excluded(inner.state_machine, *front);
        if (excluded)
            return CommandError{"excludedAppInFront", "Recording resumes by itself once " +
                                                          std::get<PauseReason::ExcludedApp>(reason.value).app +
                                                          " is no longer in front."};
    } else if (reason.is<PauseReason::LockScreen>() || reason.is<PauseReason::Uac>()) {
        if (!capture_win32::input_desktop_is_default())
            return CommandError{"secureDesktop",
                                "Recording resumes by itself when the lock screen or permission prompt closes."};
    } else if (reason.is<PauseReason::InputStopped>()) {
        auto reapplied = capture_win32::send_input_command(*inner.input_source_handle, kReapplyCommand, 0);
        if (!reapplied) return CommandError{"inputResumeFailed", reapplied.error().message()};
    } else if (reason.is<PauseReason::IndicatorLost>()) {
        const std::uint64_t now = unix_millis(clock.system_now());
        if (heartbeat_silence(now, bar_heartbeat_ms) > kHeartbeatSilenceAllowedMs)
            return CommandError{"indicatorLost", "The recording bar isn't responding, so recording can't resume."};
    }
    return std::nullopt;
}

// The clock of the bar's heartbeats (recorder_bar_heartbeat reads the same).
const platform::Clock& heartbeat_clock(const RecorderService& service) {
    return service.clock ? *service.clock : win32::input_clock();
}

// Shows the bar again when it is hidden (the user closed it while the
// recording ran), where it last stood, and gives it a fresh heartbeat.
std::expected<void, std::string> bring_back_recorder_bar(RecorderService& service, framework::App& app) {
    framework::Window* bar = find_recorder_bar(app);
    if (!bar || bar->is_visible()) return {};
    PAVIX_TRY(place_and_show_recorder_bar(*bar));
    service.heartbeat->store(now_unix_ms(heartbeat_clock(service)));
    return {};
}

void answer_status(framework::Invoke& call, const std::expected<RecorderStatus, CommandError>& result) {
    if (!result) return reject(call.responder, result.error());
    call.responder.resolve_json_text(serialize_recorder_status(*result));
}

}  // namespace

std::expected<RecorderStatus, CommandError> pause_recording(RecorderCore& core, framework::App& app) {
    std::scoped_lock lock(core.mutex);
    RecorderInner& inner = core.inner;
    if (!inner.input_source_handle) return std::unexpected(not_ready());
    {
        auto machine = inner.state_machine.lock();
        auto paused = machine->transition_pause(PauseReason::User{}, win32::input_clock().tick_count());
        if (!paused) return std::unexpected(CommandError{"invalidState", paused.error().message()});
    }
    set_capturing(inner, false);
    if (inner.keyboard_registered) {
        auto off = capture_win32::send_input_command(*inner.input_source_handle, kKeyboardCommand, 0);
        if (!off)
            framework::logger(kActionsLog)
                ->error("Pause could not remove the keyboard registration: {}", off.error().message());
    }
    const RecorderStatus status = status_of(inner);
    publish_recorder_status(app, status);
    return status;
}

std::expected<RecorderStatus, CommandError> resume_recording(RecorderService& service, framework::App& app) {
    RecorderCore& core = *service.core;
    std::scoped_lock lock(core.mutex);
    RecorderInner& inner = core.inner;
    if (!inner.input_source_handle) return std::unexpected(not_ready());
    std::optional<PauseReason> reason;
    {
        const auto machine = inner.state_machine.lock();
        if (const auto* paused = machine->state.get_if<RecordingState::Paused>()) reason = paused->reason;
    }
    const bool bar_lost = reason && reason->is<PauseReason::IndicatorLost>();
    if (reason && !bar_lost)
        if (auto refusal = resume_refusal(inner, *reason, service.heartbeat->load(), heartbeat_clock(service)))
            return std::unexpected(std::move(*refusal));
    // A bar the user closed comes back first, with a fresh heartbeat as at
    // the start of a recording: the watchdog gives it as long to answer.
    if (auto back = bring_back_recorder_bar(service, app); !back)
        return std::unexpected(CommandError{"recorderBarUnavailable", back.error()});
    if (bar_lost)
        if (auto refusal = resume_refusal(inner, *reason, service.heartbeat->load(), heartbeat_clock(service)))
            return std::unexpected(std::move(*refusal));
    if (inner.keyboard_registered) {
        auto on = capture_win32::send_input_command(*inner.input_source_handle, kKeyboardCommand, 1);
        if (!on) return std::unexpected(CommandError{"keyboardUnavailable", on.error().message()});
    }
    {
        auto machine = inner.state_machine.lock();
        auto resumed = machine->transition_resume(win32::input_clock().tick_count());
        if (!resumed) return std::unexpected(CommandError{"invalidState", resumed.error().message()});
    }
    set_capturing(inner, true);
    const RecorderStatus status = status_of(inner);
    publish_recorder_status(app, status);
    return status;
}

std::expected<RecorderStatus, CommandError> stop_recording(RecorderCore& core, framework::App& app) {
    std::scoped_lock lock(core.mutex);
    RecorderInner& inner = core.inner;
    if (!inner.input_source_handle) return std::unexpected(not_ready());
    {
        auto machine = inner.state_machine.lock();
        auto stopped = machine->transition_stop(win32::input_clock().tick_count());
        if (!stopped) return std::unexpected(CommandError{"invalidState", stopped.error().message()});
    }
    set_capturing(inner, false);
    if (inner.keyboard_registered)
        (void)capture_win32::send_input_command(*inner.input_source_handle, kKeyboardCommand, 0);
    if (inner.capture_worker_stop) {
        inner.capture_worker_stop->exchange(true);
        const RecorderStatus status = status_of(inner);
        publish_recorder_status(app, status);
        return status;
    }
    // A recording without its capture worker was never fully started: nobody
    // would ever end this stop, so it is finished here and the recorder never
    // stays in Stopping; the caller hears that the recorder was not ready.
    (void)inner.state_machine.lock()->transition_finish_stopping();
    publish_recorder_status(app, status_of(inner));
    return std::unexpected(not_ready());
}

std::expected<RecorderStatus, CommandError> stop_recording_if_active(RecorderService& service, framework::App& app) {
    bool ended = false;
    {
        std::scoped_lock lock(service.core->mutex);
        const auto machine = service.core->inner.state_machine.lock();
        ended = machine->state.is<RecordingState::Idle>() || machine->state.is<RecordingState::Stopping>();
    }
    if (ended) return recorder_status_snapshot(*service.core);
    return stop_recording(*service.core, app);
}

std::expected<void, CommandError> capture_step_now(RecorderCore& core, framework::App& app, std::string_view purpose,
                                                   const platform::Clock* clock, const std::function<void()>& taken) {
    const platform::Clock& time = clock ? *clock : win32::input_clock();
    std::optional<RecordingSession> session;
    capture::SharedStateMachine machine;
    bool hook = false;
    bool whole_monitor = false;
    std::optional<capture::PxRect> target_monitor;
    {
        std::scoped_lock lock(core.mutex);
        if (!core.inner.session)
            return std::unexpected(CommandError{"noRecording", "Start a recording before adding this step."});
        session = core.inner.session;
        machine = core.inner.state_machine;
        hook = core.inner.mouse_source_is_hook;
        whole_monitor = core.inner.capture_whole_monitor;
        target_monitor = core.inner.target_monitor;
    }
    if (!machine.lock()->state.is_capturing())
        return std::unexpected(CommandError{"recordingPaused", "Resume recording before adding this step."});
    win32::POINT cursor{};
    if (!win32::GetCursorPos(&cursor))
        return std::unexpected(CommandError{"cursorUnavailable", "The current screen could not be captured."});
    if (target_monitor && !(cursor.x >= target_monitor->left && cursor.x < target_monitor->right &&
                            cursor.y >= target_monitor->top && cursor.y < target_monitor->bottom))
        return std::unexpected(CommandError{"outsideTargetMonitor",
                                            "Move the pointer onto the selected monitor before capturing a step."});
    std::optional<capture_win32::WindowInfo> window = capture_win32::window_info_at_point(cursor.x, cursor.y);
    if (!window) window = capture_win32::foreground_window_info();
    if (!window) return std::unexpected(CommandError{"windowUnavailable", "There is no window to capture."});
    const std::uint32_t own_pid = win32::GetCurrentProcessId();
    if (purpose == "shortcut" && window->pid == own_pid)
        if (auto other = capture_win32::first_visible_app_window(own_pid)) window = std::move(other);
    if (window->pid == own_pid)
        return std::unexpected(
            CommandError{"ownWindow", "Move to the app you want to capture, then press the shortcut again."});
    if (capture::window_is_excluded(machine, *window))
        return std::unexpected(
            CommandError{"excludedApp", "This app is excluded from recording, so it can't be captured."});
    auto shot = capture::select_capture_monitor(whole_monitor, window->frame, cursor.x, cursor.y, target_monitor);
    if (!shot) return std::unexpected(CommandError{"screenshotFailed", "The screen could not be captured."});
    capture::capture_screenshot(*shot, whole_monitor,
                                capture::CaptureTarget{.pid = window->pid, .frame = window->frame},
                                capture::is_shell_surface(*window), std::nullopt, false);
    const std::vector<std::string> excluded = machine.lock()->excluded_apps;
    capture::mask_excluded_windows(*shot, excluded);

    capture::ManualRecord record;
    record.window = capture::build_record_window(*window);
    record.tick_ms = time.tick_count();
    record.id = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::microseconds>(time.system_now().time_since_epoch()).count())),
        9007199254740991ULL);
    record.purpose =
        purpose == "shortcut" ? capture::ManualRecord::Purpose::shortcut : capture::ManualRecord::Purpose::capture_now;
    record.action_text = purpose == "shortcut" ? "Shortcut screenshot" : "Capture this screen";
    record.capture = capture::build_record_capture(*shot, whole_monitor);
    record.click_pct = capture::point_percent(cursor.x, cursor.y, shot->rect);
    if (purpose != "shortcut") machine.lock()->count_step();
    if (taken) taken();

    wait_for_pending_facts(*session->pending_facts, time);
    JournalContext context = make_journal_context(app, *session, machine, hook);
    context.clock = clock;
    append_fact(
        context, capture::CaptureRecord{std::move(record)},
        capture::ScreenshotPixels{.pixels = std::move(shot->pixels), .width = shot->width, .height = shot->height});
    return {};
}

std::expected<void, CommandError> open_shortcut_popup(RecorderCore& core, framework::App& app) {
    // The pop-up is shown once the screenshot is taken (so that it is not
    // in it) and before its fact goes out: where the pop-up's page starts
    // with its window, the fact then finds that page opening and is held for
    // it. A pop-up that cannot be shown is refused after the fact.
    std::expected<void, CommandError> shown;
    const auto show = [&app, &shown] {
        framework::Window* popup = app.window("shortcut-popup");
        if (!popup)
            shown = std::unexpected(CommandError{"shortcutPopupUnavailable", "The shortcut popup is unavailable."});
        else if (!popup->show() || !popup->set_focus())
            shown =
                std::unexpected(CommandError{"shortcutPopupUnavailable", "The shortcut popup could not be opened."});
    };
    if (auto captured = capture_step_now(core, app, "shortcut", nullptr, show); !captured) return captured;
    if (!shown) return shown;
    RecorderStatus status;
    {
        std::scoped_lock lock(core.mutex);
        core.inner.state_machine.lock()->waiting_for_keys = true;
        status = status_of(core.inner);
    }
    publish_recorder_status(app, status);
    return {};
}

void run_recorder_hotkey_action(HotkeyAction action, RecorderService& recorder, framework::App& app) {
    std::expected<void, CommandError> result;
    const auto keep_error = [&result](const std::expected<RecorderStatus, CommandError>& outcome) {
        if (!outcome) result = std::unexpected(outcome.error());
    };
    switch (action) {
        case HotkeyAction::toggle_pause: {
            RecordingState state;
            {
                std::scoped_lock lock(recorder.core->mutex);
                state = recorder.core->inner.state_machine.lock()->state;
            }
            if (state.is<RecordingState::Recording>() || state.is<RecordingState::Degraded>())
                keep_error(pause_recording(*recorder.core, app));
            else if (state.is<RecordingState::Paused>())
                keep_error(resume_recording(recorder, app));
            break;
        }
        case HotkeyAction::stop:
            keep_error(stop_recording_if_active(recorder, app));
            break;
        case HotkeyAction::capture_now:
            result = capture_step_now(*recorder.core, app, "captureNow");
            break;
        case HotkeyAction::add_shortcut:
            result = open_shortcut_popup(*recorder.core, app);
            break;
        case HotkeyAction::start_recording:
            break;
    }
    if (!result) emit_recorder_error(app, result.error());
}

void recorder_pause(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    answer_status(call, pause_recording(*service.core, *call.app));
}

void recorder_resume(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    answer_status(call, resume_recording(service, *call.app));
}

void recorder_stop(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    answer_status(call, stop_recording(*service.core, *call.app));
}

void recorder_capture_now(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    auto done = capture_step_now(*service.core, *call.app, "captureNow");
    if (!done) return reject(call.responder, done.error());
    call.responder.resolve(nullptr);
}

void recorder_add_shortcut(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    auto done = open_shortcut_popup(*service.core, *call.app);
    if (!done) return reject(call.responder, done.error());
    call.responder.resolve(nullptr);
}

void recorder_get_state(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    answer_status(call, recorder_status_snapshot(*service.core));
}

}  // namespace pavix::app
