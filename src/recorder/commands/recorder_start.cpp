#include "recorder/commands/recorder_start.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "pavix/framework/app.h"
#include "pavix/framework/invoke.h"
#include "pavix/framework/runtime.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/durable_write.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/platform/win32/clock.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/recorder_bar.h"
#include "recorder/commands/reply.h"
#include "recorder/commands/session_folders.h"
#include "recorder/set_up.h"
#include "recorder/watchdog.h"
#include "system/command_body.h"

namespace pavix::app {

namespace {

using capture::RecordingState;

struct StartSeamsCell {
    std::mutex mutex;
    RecordingStartSeams seams;
};

StartSeamsCell& start_seams_cell() {
    static StartSeamsCell cell;
    return cell;
}

RecordingStartSeams installed_start_seams() {
    std::scoped_lock lock(start_seams_cell().mutex);
    return start_seams_cell().seams;
}

// Steps 4 to 12: everything before the recording half, the core's mutex held.
std::expected<RecordingStart, CommandError> prepare_session(RecorderService& service, RecorderInner& inner,
                                                            framework::App& app, std::string_view title,
                                                            const StartOptions& options,
                                                            const EffectiveSettings& effective,
                                                            const OrganisationPolicy& policy,
                                                            const platform::Clock& clock) {
    // The worker of the last recording: joined once it has ended; one still
    // in its end sequence (the state already Idle) after the wait for it
    // runs to its end on its own, as it may be waiting for this very mutex.
    // A recording still under way keeps its worker and is refused below.
    if (inner.capture_worker) {
        const bool ended =
            inner.capture_worker->ended() || (inner.capture_worker_ended && inner.capture_worker_ended->load());
        if (ended || inner.state_machine.lock()->state.is<RecordingState::Idle>()) {
            if (ended)
                inner.capture_worker->join();
            else
                inner.capture_worker->detach();
            inner.capture_worker.reset();
            inner.capture_worker_stop.reset();
            inner.capture_worker_discard.reset();
            inner.capture_worker_ended.reset();
        }
    }
    {
        auto machine = inner.state_machine.lock();
        for (const std::string& name : policy.excluded_apps) machine->exclude_app_in_session(name);
    }
    if (!inner.state_machine.lock()->state.is<RecordingState::Idle>())
        return std::unexpected(CommandError{"busy", "A recording is already in progress."});
    inner.session.reset();
    if (!find_recorder_bar(app))
        return std::unexpected(CommandError{"recorderBarUnavailable", "The recording indicator is unavailable."});
    const std::filesystem::path recordings = PAVIX_TRY(recordings_folder(service.user.get()));

    RecordingStart start;
    start.session_id = recorder_unique_value();
    start.folder = recordings / start.session_id;
    library::FileSystem& fs = library::default_file_system();
    for (const char* sub : {"events", "media", "steps"})
        if (auto made = fs.create_folder_all(start.folder / sub); !made)
            return std::unexpected(io_error_to_command_error(made.error()));

    SessionMetadata metadata{
        .author = current_author_name(*service.user),
        .session_id = start.session_id,
        .settings = {.show_unnamed_typing = effective.show_unnamed_typing, .wording = options.settings.wording},
        .started_at = now_unix_ms(clock),
        .title = session_title(title)};
    const std::string text = json::to_json_pretty(session_metadata_value(metadata));
    if (auto written = library::write_new_file_durably(start.folder / "session.json", library::bytes_of(text), fs);
        !written)
        return std::unexpected(io_error_to_command_error(written.error()));

    start.title = std::move(metadata.title);
    start.keys = effective.keys;
    start.output = effective.output;
    start.settle_ms = effective.settle.count();
    start.app_switch_steps = effective.app_switch_steps;
    start.original_quality = effective.full_quality;
    return start;
}

}  // namespace

const json::Vocabulary<ScreenshotQuality>& json_vocabulary(std::type_identity<ScreenshotQuality>) {
    static const json::Vocabulary<ScreenshotQuality> words{{"balanced", ScreenshotQuality::balanced},
                                                           {"original", ScreenshotQuality::original}};
    return words;
}

const json::Record<StartOptions>& json_record(std::type_identity<StartOptions>) {
    static const json::Record<StartOptions> record(
        "StartOptions", {
                            json::member("keys", &StartOptions::keys),
                            json::member("output", &StartOptions::output),
                            json::member("settleMs", &StartOptions::settle_ms),
                            json::member("appSwitchSteps", &StartOptions::app_switch_steps,
                                         json::MemberRules<bool>{.presence = json::Presence::defaulted}),
                            json::member("quality", &StartOptions::quality,
                                         json::MemberRules<ScreenshotQuality>{.presence = json::Presence::defaulted}),
                            json::member("settings", &StartOptions::settings,
                                         json::MemberRules<RecordingSettings>{.presence = json::Presence::defaulted}),
                        });
    return record;
}

EffectiveSettings effective_settings(const StartOptions& options, const OrganisationPolicy& policy) {
    const auto locked = [&policy](std::string_view name) {
        return std::ranges::find(policy.locked, name) != policy.locked.end();
    };
    EffectiveSettings effective;
    effective.keys = options.keys && !policy.disable_keystroke_recording;
    effective.output = options.output && effective.keys;
    effective.app_switch_steps = options.app_switch_steps || locked("AppSwitchSteps");
    effective.full_quality = options.quality == ScreenshotQuality::original && !locked("ScreenshotQuality");
    effective.settle = std::clamp(std::chrono::milliseconds(options.settle_ms), kShortestSettle, kLongestSettle);
    effective.show_unnamed_typing = policy.show_unnamed_typing.value_or(options.settings.show_unnamed_typing);
    return effective;
}

std::expected<RecorderStatus, CommandError> start_recording(RecorderService& service, framework::App& app,
                                                            std::string_view title, const StartOptions& options,
                                                            const RecordingStartSeams& seams) {
    const platform::Clock& clock = seams.clock ? *seams.clock : win32::input_clock();
    const OrganisationPolicy& policy = organisation_policy();
    const EffectiveSettings effective = effective_settings(options, policy);

    std::unique_lock lock(service.core->mutex);
    await_last_recording_end(*service.core, lock);
    RecorderInner& inner = service.core->inner;
    RecordingStart start = PAVIX_TRY(prepare_session(service, inner, app, title, options, effective, policy, clock));
    if (seams.adjust) seams.adjust(start);

    // The recording half: UI Automation, the start transition, the bar,
    // input, keys, the capture worker and the watchdog, each undone again
    // after a failure; it stores the new session and publishes the status.
    return start_recording_threads(service, inner, app, std::move(start));
}

ScopedRecordingStartSeams::ScopedRecordingStartSeams(RecordingStartSeams seams) {
    std::scoped_lock lock(start_seams_cell().mutex);
    start_seams_cell().seams = std::move(seams);
}

ScopedRecordingStartSeams::~ScopedRecordingStartSeams() {
    std::scoped_lock lock(start_seams_cell().mutex);
    start_seams_cell().seams = {};
}

void recorder_start(framework::Invoke& call) {
    framework::App& app = *call.app;
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    auto title = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "title"));
    auto options = PAVIX_READ_CALL(call, typed_arg<StartOptions>(call, "options"));
    app.runtime().spawn_blocking(
        [&app, &service, responder = call.responder, title = std::move(title), options = std::move(options)] {
            std::expected<RecorderStatus, CommandError> result;
            const RecordingStartSeams seams = installed_start_seams();
            try {
                result = start_recording(service, app, title, options, seams);
            } catch (const std::exception& e) {
                result = std::unexpected(CommandError{"workerStartFailed", e.what()});
            } catch (...) {
                result = std::unexpected(CommandError{"workerStartFailed", "The start task failed."});
            }
            if (result && seams.started) seams.started(app);
            reply_status_or_error(responder, result);
        });
}

}  // namespace pavix::app
