#pragma once
// The recording half of a start: the UI Automation threads, the start
// transition, the bar on screen, the input thread, the key thread, a fresh
// heartbeat, the capture worker and the bar's watchdog, in that order. The
// session folder and its "session.json" are made before by the caller,
// which also answers the refusals that come before any of this.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command_error.h"
#include "pavix/capture/pipeline.h"
#include "pavix/capture/state_machine.h"
#include "pavix/capture/uia/workers.h"
#include "pavix/json/value.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/thread.h"
#include "recorder/fact_channel.h"
#include "recorder/mod.h"
#include "recorder/session_metadata.h"

namespace pavix::framework {
class App;
class Window;
}  // namespace pavix::framework

namespace pavix::app {

// null: no wording; an object with text members "language" and "tone"
// (others ignored); an array of exactly two texts. Anything else is an error.
[[nodiscard]] std::expected<std::optional<RecordingWording>, std::string> deserialize_recording_wording(
    const json::Value& value);

// What the start hands the recording.
struct RecordingStart {
    std::string session_id;
    std::filesystem::path folder;  // made by the caller, named by the id
    std::string title;
    bool keys = false;            // keystrokes are recorded (the policy allowing)
    bool include_output = false;  // command output is recorded
    std::chrono::milliseconds settle{500};
    bool app_switch_steps = true;  // a step for each switch to another program
    bool full_quality = false;     // "original" screenshots
    std::vector<std::string> sensitive_patterns;
    // Seams: every thread the start makes, the clock of waits and heartbeats,
    // the pipeline run and the UI Automation start.
    SpawnThread spawn = platform::spawn_named_thread;
    const platform::Clock* clock = nullptr;  // nullptr: win32::input_clock()
    std::function<void(capture::PipelineInputs&)> run_pipeline = capture::run_capture_pipeline;
    std::function<std::expected<std::unique_ptr<capture::UiaWorkers>, capture::UiaStartError>(capture::UiaSetup)>
        start_uia = [](capture::UiaSetup setup) { return capture::spawn_uia_workers(std::move(setup)); };
};

// Runs the ten steps under the core's mutex, which the caller holds (`inner`
// is behind it). A failure after the start transition stops and finishes
// the stop again, so the recorder is Idle afterwards.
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
