#pragma once
// RecorderService: the managed recorder service, taken by commands as
// "service". Three shared handles: the recorder core behind its own mutex,
// the time of the recording bar's last heartbeat, and the User cell.
//
// Lock order: the core's mutex, then the state machine's, then the User's.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pavix/capture-win32/input.h"
#include "pavix/capture/record_members.h"
#include "pavix/capture/state_machine.h"
#include "pavix/framework/invoke.h"
#include "pavix/framework/window.h"
#include "pavix/json/value.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/thread.h"
#include "system/command_error.h"
#include "system/user.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

struct MissedFacts;   // recorder/journal.h
struct PendingFacts;  // recorder/fact_channel.h

enum class InputSource { raw_input, hook };

// What the last start again replaced, so that it can be undone: the restart
// point before it and the state machine's counts and restart tick.
struct RestartUndo {
    std::optional<std::uint64_t> restart_point;
    std::uint64_t step_count = 0;
    std::uint64_t missed_count = 0;
    std::optional<capture::Tick> restart_tick;
};

// One recording session: made by the start, kept after the recording has
// ended (the status still names it) until the next start, a recovery or a
// discard replaces or drops it. The three shared cells are the journal's for
// this recording; every journal context of the recording holds them too.
struct RecordingSession {
    std::string id;
    std::filesystem::path folder;
    std::optional<std::uint64_t> restart_point;  // the "afterSequence" of the last start again
    std::optional<RestartUndo> undo;
    // The sequence number of the last journal entry handed out; 0 before the first.
    std::shared_ptr<std::atomic<std::uint64_t>> fact_sequence;
    std::shared_ptr<MissedFacts> missed_facts;
    std::shared_ptr<PendingFacts> pending_facts;
};

// A session with fresh journal cells: no entry, nothing missed, nothing pending.
[[nodiscard]] RecordingSession new_recording_session(std::string id, std::filesystem::path folder);

// The recorder core. Start-up values: no session, no input source, no
// library folder (the recorder set-up stores it), no capture worker, no
// target monitor, every flag false, and the one state machine of the run,
// Idle.
struct RecorderInner {
    std::optional<RecordingSession> session;
    // The running recording's input thread; taken out and stopped when the
    // recording ends.
    std::optional<capture_win32::InputSource> input_source_handle;
    std::optional<std::filesystem::path> library_folder;
    capture::SharedStateMachine state_machine;
    // The capture worker thread and its stop flag; the next start joins a
    // worker that has ended and drops the old flag.
    std::optional<platform::NamedThread> capture_worker;
    std::shared_ptr<std::atomic<bool>> capture_worker_stop;
    // The discard mark of that worker's recording, handed to the worker with
    // the stop flag: it belongs to its recording, so a later start or a
    // recovery neither clears nor inherits it.
    std::shared_ptr<std::atomic<bool>> capture_worker_discard;
    // Raised, under the core's mutex, once that worker's recording has
    // ended: its end sequence done, everything it held given back.
    std::shared_ptr<std::atomic<bool>> capture_worker_ended;
    // The monitor chosen for recording; clicks and manual steps outside it
    // are refused or ignored. Nothing: every monitor.
    std::optional<capture::PxRect> target_monitor;
    bool mouse_source_is_hook = false;   // "hook" rather than "rawInput"
    bool capture_whole_monitor = false;  // "monitor" rather than "window"
    bool keyboard_registered = false;    // this recording took the keyboard registration

    [[nodiscard]] std::optional<std::string> session_id() const {
        return session ? std::optional<std::string>(session->id) : std::nullopt;
    }
};

struct RecorderCore {
    std::mutex mutex;  // taken before the state machine's and the User's
    RecorderInner inner;
    // Told when a capture worker's recording has ended.
    std::condition_variable worker_ended;
};

struct RecorderService {
    std::shared_ptr<RecorderCore> core = std::make_shared<RecorderCore>();
    // Milliseconds since 1970 of the last heartbeat; 0 at start. Written and
    // read without a lock.
    std::shared_ptr<std::atomic<std::uint64_t>> heartbeat = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<UserCell> user;
    // The clock of the bar's heartbeats and of the recording's waits (the
    // watchdog's); nullptr: win32::input_clock().
    const platform::Clock* clock = nullptr;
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
    bool operator==(const RecorderStatus&) const = default;
};

// Takes the state machine's mutex itself; the caller holds the core's.
[[nodiscard]] RecorderStatus build_recorder_status(const capture::SharedStateMachine& machine,
                                                   const std::optional<std::string>& session_id,
                                                   bool mouse_source_is_hook);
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

// Emits the event to every window with the value as compact JSON; a failure
// to deliver it is dropped.
void emit_json_event(framework::App& app, std::string_view name, const json::Value& value);

// Emits "recorder:error" to every window: the error as compact JSON, "code"
// then "message". Never fails to its caller.
void emit_recorder_error(framework::App& app, const CommandError& error);

// True unless the recording state is Idle. Takes the core's mutex, then the
// state machine's, only while reading.
[[nodiscard]] bool recorder_is_busy(RecorderService& service);

// Stops a recording that is Recording, Paused or Degraded (stop_recording,
// recorder/actions.cpp); in Idle or Stopping answers the current status and
// changes nothing. Quitting calls this and ignores the answer.
// The application's managed RecorderService, or nothing when it manages none.
[[nodiscard]] RecorderService* recorder_service_state(framework::App& app);

std::expected<RecorderStatus, CommandError> stop_recording_if_active(RecorderService& service, framework::App& app);

// Whole milliseconds since 1970 of a Windows file time (100 ns ticks since
// 1601); 0 for a time before 1970.
[[nodiscard]] std::uint64_t heartbeat_millis(std::uint64_t file_time);

// Whole milliseconds since 1970 of a wall time; 0 for a time before 1970.
[[nodiscard]] std::uint64_t unix_millis(std::chrono::system_clock::time_point time);

// The precise system time as a Windows file time.
[[nodiscard]] std::uint64_t system_file_time_now();

// Command bodies.
void recorder_bar_heartbeat(framework::Invoke& call);
void recorder_close_shortcut_popup(framework::Invoke& call);

// Ends the shortcut pop-up's wait for keys, counting its step when `added`
// (not while idle or stopping); answers the status to publish.
RecorderStatus end_shortcut_wait(RecorderService& service, bool added);

// The events of the recording bar and the shortcut pop-up: the user's close
// hides them (the pop-up's as its Cancel), for the next recording or
// shortcut step to show them again; the bar keeps its place as it moves to
// its first place on a screen and as its size changes.
void handle_recorder_window_event(framework::WindowEvent& event);

}  // namespace pavix::app
