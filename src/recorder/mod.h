#pragma once
// RecorderService: the managed recorder service, taken by commands as
// "service". Three shared handles: the recorder core behind its own mutex,
// the time of the recording bar's last heartbeat, and the User cell.
//
// Lock order: the core's mutex, then the state machine's, then the User's.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "command_error.h"
#include "pavix/capture/state_machine.h"
#include "pavix/framework/invoke.h"
#include "user.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

enum class InputSource { raw_input, hook };

// The recorder core. Start-up values: no session, no running capture, no
// library folder (the recorder set-up stores it), no capture worker, input
// flags false, and the one state machine of the run, Idle.
struct RecorderInner {
    std::optional<std::string> session_id;
    std::optional<std::filesystem::path> library_folder;
    bool hook_in_use = false;
    bool keyboard_registered = false;
    InputSource input_source = InputSource::raw_input;
    capture::SharedStateMachine state_machine;
};

struct RecorderCore {
    std::mutex mutex;  // taken before the state machine's and the User's
    RecorderInner inner;
};

struct RecorderService {
    std::shared_ptr<RecorderCore> core = std::make_shared<RecorderCore>();
    // Milliseconds since 1970 of the last heartbeat; 0 at start. Written and
    // read without a lock.
    std::shared_ptr<std::atomic<std::uint64_t>> heartbeat = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<UserCell> user;
};

// The payload of "recorder:state" and the answer of the recorder's controls.
struct RecorderStatus {
    std::string state;  // idle, recording, paused, degraded, stopping
    std::optional<std::string> reason;
    std::optional<std::string> session_id;
    std::uint64_t step_count = 0;
    std::uint64_t missed_count = 0;
    std::uint64_t other_screen_clicks = 0;
    InputSource input_source = InputSource::raw_input;
    bool keys_recorded = false;
    bool waiting_for_keys = false;
};

// Takes the state machine's mutex itself; the caller holds the core's.
[[nodiscard]] RecorderStatus build_recorder_status(const capture::SharedStateMachine& machine,
                                                   const std::optional<std::string>& session_id,
                                                   InputSource input_source);
// Takes the core's mutex, then the state machine's.
[[nodiscard]] RecorderStatus recorder_status_snapshot(RecorderCore& core);
// Compact JSON, members in the order of RecorderStatus.
[[nodiscard]] std::string serialize_recorder_status(const RecorderStatus& status);
// The tray's tooltip for a status: "Recording", "Paused", "Ready to record"…
[[nodiscard]] std::string tray_status_label(const RecorderStatus& status);

// Tells every window ("recorder:state"), the browser link (whether a
// recording is active) and the tray (its tooltip, when the label changed).
// Takes no recorder lock; delivery failures are ignored.
void publish_recorder_status(framework::App& app, const RecorderStatus& status);

// True unless the recording state is Idle. Takes the core's mutex, then the
// state machine's, only while reading.
[[nodiscard]] bool recorder_is_busy(RecorderService& service);

// Stops a recording that is Recording, Paused or Degraded (state to
// Stopping, status published) and answers the status; in Idle or Stopping
// answers the current status. Quitting calls this and ignores the answer.
std::expected<RecorderStatus, CommandError> stop_recording_if_active(RecorderService& service, framework::App& app);

// Whole milliseconds since 1970 of a Windows file time (100 ns ticks since
// 1601); 0 for a time before 1970.
[[nodiscard]] std::uint64_t heartbeat_millis(std::uint64_t file_time);

// The precise system time as a Windows file time.
[[nodiscard]] std::uint64_t system_file_time_now();

// Command bodies.
void recorder_bar_heartbeat(framework::Invoke& call);
void recorder_close_shortcut_popup(framework::Invoke& call);

}  // namespace pavix::app
