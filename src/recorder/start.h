#pragma once
// The recording half of a start: the UI Automation threads, the start
// transition, the bar on screen, the input thread, the key thread, a fresh
// heartbeat, the capture worker and the bar's watchdog, in that order. The
// session folder and its "session.json" are made before by the caller,
// which also answers the refusals that come before any of this.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pavix/capture/pipeline.h"
#include "pavix/capture/state_machine.h"
#include "pavix/capture/uia/workers.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/thread.h"
#include "recorder/fact_channel.h"
#include "recorder/recorder_service.h"
#include "recorder/session_metadata.h"
#include "system/command_error.h"

namespace pavix::framework {
class App;
class Window;
}  // namespace pavix::framework

namespace pavix::app {

// null: no wording; an object with text members "language" and "tone"
// (others ignored); an array of exactly two texts. Anything else is an error.
[[nodiscard]] std::expected<std::optional<RecordingWording>, std::string> deserialize_recording_wording(
    const json::Value& value);

// What the start hands the recording: the session made by the caller and
// the start options as the page sent them.
struct RecordingStart {
    std::string session_id;
    std::filesystem::path folder;  // made by the caller, named by the id, with its "session.json"
    std::string title;
    bool keys = false;              // record keystrokes, unless the policy forbids it
    bool output = false;            // record command output (only with keystrokes)
    std::int64_t settle_ms = 500;   // the output settle time, clamped to 500..10,000
    bool app_switch_steps = true;   // steps for app switches (forced on by a locked policy)
    bool original_quality = false;  // "quality" is "original" (not when the policy locks it)
    // Seams: every thread the start makes, the clock of waits and heartbeats,
    // the pipeline run, the UI Automation start and the journal's files.
    SpawnThread spawn = platform::spawn_named_thread;
    const platform::Clock* clock = nullptr;  // nullptr: the recorder's clock
    std::function<void(capture::PipelineInputs&)> run_pipeline = capture::run_capture_pipeline;
    std::function<std::expected<std::unique_ptr<capture::UiaWorkers>, capture::UiaStartError>(capture::UiaSetup)>
        start_uia = [](capture::UiaSetup setup) { return capture::spawn_uia_workers(std::move(setup)); };
    library::FileSystem* fs = &library::default_file_system();
};

inline constexpr std::int64_t kMinSettleMs = 500;
inline constexpr std::int64_t kMaxSettleMs = 10'000;

// Joins the capture worker of a recording that has ended. Its end sequence
// takes the core's mutex after the state is already Idle, so the start
// calls this before it takes the mutex; a worker still recording is left.
void join_ended_capture_worker(RecorderCore& core);

// How long a start waits for the last recording's end.
inline constexpr std::chrono::milliseconds kLastRecordingEnd{5'000};

// Once a recording's state is Idle its worker is still ending it: it closes
// the input source, writes the marker and hides the bar, and takes the
// core's mutex to do so. A start right after waits for that end, at most
// `limit`, letting go of the mutex (held by `lock`) meanwhile; a recording
// still under way is not waited for (the start refuses it).
void await_last_recording_end(RecorderCore& core, std::unique_lock<std::mutex>& lock,
                              std::chrono::milliseconds limit = kLastRecordingEnd);

// The recording half of the start, under the core's mutex, which the caller
// holds from its own refusals to the end (`inner` is behind it): the
// policy's excluded applications, the start transition with the
// recording's flags, the UI Automation threads, the bar, the input thread,
// the key thread, a fresh heartbeat, the capture worker, the watchdog, and
// the session, input source and worker stored in `inner`; then the status
// is published. A capture worker that has not ended yet refuses "busy"
// (the folder is removed). A failure after the start transition stops and
// finishes the stop again, so the recorder is Idle afterwards.
[[nodiscard]] std::expected<RecorderStatus, CommandError> start_recording_threads(RecorderService& service,
                                                                                  RecorderInner& inner,
                                                                                  framework::App& app,
                                                                                  RecordingStart start);

// Logs, removes the folder and answers "uiaUnavailable".
[[nodiscard]] CommandError uia_unavailable_error(const std::filesystem::path& folder,
                                                 const capture::UiaStartError& error);
[[nodiscard]] CommandError invalid_state_error(const capture::TransitionError& error);
// The bar where it was last hidden in this run, else centred; then shown.
[[nodiscard]] std::expected<void, std::string> place_and_show_recorder_bar(framework::Window& bar);

}  // namespace pavix::app
