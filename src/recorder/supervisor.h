#pragma once
// The capture-worker supervisor: the thread "zuvrak-capture-worker" owns a
// running recording. It opens the journal, runs the capture pipeline again
// after each unexpected failure (200, 400, 800, 1,600 ms apart; the fifth
// failure stops the recording) and, once the pipeline has ended for good,
// ends the recording: key thread stopped and drained, journal closed, state
// to Idle, ".stopped" written, input source stopped, a discarded folder
// deleted, the final status, "recorder:finished" and the bar hidden.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pavix/capture/pipeline.h"
#include "pavix/capture/uia/workers.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/thread.h"
#include "recorder/fact_channel.h"
#include "recorder/recorder_service.h"

namespace pavix::framework {
class App;
class Window;
}  // namespace pavix::framework

namespace pavix::app {

inline constexpr int kWorkerFailuresAllowed = 5;
inline constexpr int kDiscardDeleteAttempts = 5;

// The key thread of a recording: its stop flag and its thread.
struct KeyThreadHandle {
    capture::StopFlag stop;
    platform::NamedThread thread;
};

// One running recording, built by the start and owned by the capture worker.
struct CaptureSession {
    framework::App* app = nullptr;  // lives as long as the program
    RecorderService recorder;
    RecordingSession session;  // id, folder and the journal's cells
    std::string title;
    std::unique_ptr<capture::UiaWorkers> uia;
    // The inputs of every pipeline run: InputShared, the UI Automation
    // channels, the key thread's records, the config, the stop flag, the
    // state machine (the sink is set by the supervisor).
    capture::PipelineInputs inputs;
    std::optional<KeyThreadHandle> key_thread;
    bool mouse_source_is_hook = false;
    // Raised by a discard of this recording: the worker deletes its folder
    // at the end and lets go of the session the recorder holds, when it is
    // still this one.
    std::shared_ptr<std::atomic<bool>> discard = std::make_shared<std::atomic<bool>>(false);
    // Raised by capture_worker_main once the recording has ended and the
    // session is given back (RecorderInner::capture_worker_ended).
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    // Seams: one run of the pipeline, the journal writer's thread, waits and files.
    std::function<void(capture::PipelineInputs&)> run_pipeline = capture::run_capture_pipeline;
    SpawnThread spawn_writer = platform::spawn_named_thread;
    const platform::Clock* clock = nullptr;  // nullptr: win32::input_clock()
    library::FileSystem* fs = &library::default_file_system();
};

// The body of "zuvrak-capture-worker": the supervisor, then the word that
// the recording has ended, to a start waiting for it.
void capture_worker_main(CaptureSession session);
void supervise_capture_worker(CaptureSession session);

// Remembers the bar's outer position (when it can be read), then hides it.
void hide_recorder_bar(framework::Window& bar);
// Where the bar was last hidden in this run; nothing before the first hide.
[[nodiscard]] std::optional<std::pair<std::int32_t, std::int32_t>> remembered_bar_position();

// Creates ".stopped" in the folder as a new file and flushes it.
[[nodiscard]] bool write_stopped_marker(const std::filesystem::path& folder, library::FileSystem& fs);

}  // namespace pavix::app
