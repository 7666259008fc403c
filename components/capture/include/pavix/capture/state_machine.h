#pragma once
// The recording state machine: the one state of the recorder that every
// recording thread consults. One CaptureStateMachine lives for the whole run
// of the program, starts Idle and is reused by every recording; a start
// resets what belongs to one recording.
//
// Ticks are the operating system's 32-bit millisecond counter. It wraps after
// about 49.7 days, so two ticks are only ever compared through their wrapping
// difference read as a signed 32-bit number (tick_difference), never by
// magnitude.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace pavix::capture {

using Tick = std::uint32_t;

// a - b as a signed 32-bit number, wrapping: positive when a is later than b
// by less than 2^31 ms.
[[nodiscard]] constexpr std::int32_t tick_difference(Tick a, Tick b) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a - b));
}

// Why a recording is paused. The texts of ExcludedApp and InputStopped come
// from whoever pauses; the state machine only keeps and prints them.
struct PauseReason {
    struct User {
        bool operator==(const User&) const = default;
    };
    struct ExcludedApp {
        std::string app;
        bool operator==(const ExcludedApp&) const = default;
    };
    struct LockScreen {
        bool operator==(const LockScreen&) const = default;
    };
    struct Uac {
        bool operator==(const Uac&) const = default;
    };
    struct InputStopped {
        std::string detail;
        bool operator==(const InputStopped&) const = default;
    };
    struct IndicatorLost {
        bool operator==(const IndicatorLost&) const = default;
    };
    using Value = std::variant<User, ExcludedApp, LockScreen, Uac, InputStopped, IndicatorLost>;

    template <class T>
    requires std::is_constructible_v<Value, T&&> PauseReason(T&& value)
        : value(std::forward<T>(value)) {}  // NOLINT: a variant converts implicitly too

    template <class T>
    [[nodiscard]] bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
    bool operator==(const PauseReason&) const = default;

    Value value;
};

// Why a running recording is degraded (it goes on, but has lost something).
struct DegradedReason {
    struct QueueOverflow {
        std::uint64_t missed = 0;
        bool operator==(const QueueOverflow&) const = default;
    };
    struct TouchTapsUnrecorded {
        std::uint64_t count = 0;
        bool operator==(const TouchTapsUnrecorded&) const = default;
    };
    struct WorkerRestarted {
        bool operator==(const WorkerRestarted&) const = default;
    };
    struct StorageWriteFailed {
        bool operator==(const StorageWriteFailed&) const = default;
    };
    struct CaptureFailed {
        std::uint64_t event_id = 0;
        bool operator==(const CaptureFailed&) const = default;
    };
    using Value = std::variant<QueueOverflow, TouchTapsUnrecorded, WorkerRestarted, StorageWriteFailed, CaptureFailed>;

    template <class T>
    requires std::is_constructible_v<Value, T&&> DegradedReason(T&& value)
        : value(std::forward<T>(value)) {}  // NOLINT: a variant converts implicitly too

    template <class T>
    [[nodiscard]] bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
    bool operator==(const DegradedReason&) const = default;

    Value value;
};

struct RecordingState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Recording {
        bool operator==(const Recording&) const = default;
    };
    struct Paused {
        PauseReason reason;
        Tick paused_at = 0;
        bool operator==(const Paused&) const = default;
    };
    struct Degraded {
        DegradedReason reason;
        bool operator==(const Degraded&) const = default;
    };
    struct Stopping {
        Tick stopped_at = 0;
        bool operator==(const Stopping&) const = default;
    };
    using Value = std::variant<Idle, Recording, Paused, Degraded, Stopping>;

    RecordingState() = default;
    template <class T>
    requires std::is_constructible_v<Value, T&&> RecordingState(T&& value)
        : value(std::forward<T>(value)) {}  // NOLINT: a variant converts implicitly too

    template <class T>
    [[nodiscard]] bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    [[nodiscard]] const T* get_if() const noexcept {
        return std::get_if<T>(&value);
    }
    // Recording or Degraded: the states in which input becomes steps.
    [[nodiscard]] bool is_capturing() const noexcept { return is<Recording>() || is<Degraded>(); }
    bool operator==(const RecordingState&) const = default;

    Value value;
};

// One closed pause of the current recording.
struct PauseSpan {
    Tick paused_at = 0;
    Tick resumed_at = 0;    // the resume, or the stop that ended the pause
    bool excluded = false;  // the pause was for an excluded application
    bool operator==(const PauseSpan&) const = default;
};

enum class TransitionOperation { start, pause, resume, stop, finish_stopping };

// A refused transition: what was asked and the state it was asked in.
struct TransitionError {
    TransitionOperation operation;
    RecordingState from;

    // "cannot pause from state: Stopping { stopped_at: 7 }": the message of
    // the invalidState command error.
    [[nodiscard]] std::string message() const;
    bool operator==(const TransitionError&) const = default;
};

// Debug-style texts: User, ExcludedApp("chrome.exe"), QueueOverflow { missed: 3 },
// Paused { reason: User, paused_at: 12 }. A text inside a reason is quoted
// with \", \\, \t, \r, \n, \0 and \u{hex} for other unprintable characters.
[[nodiscard]] std::string to_string(const PauseReason& reason);
[[nodiscard]] std::string to_string(const DegradedReason& reason);
[[nodiscard]] std::string to_string(const RecordingState& state);

// All members are read and written under the mutex of the SharedStateMachine
// that holds the machine; no operation blocks or touches the system. The
// transitions either succeed or change nothing and answer a TransitionError.
class CaptureStateMachine {
public:
    [[nodiscard]] std::expected<void, TransitionError> transition_start();
    [[nodiscard]] std::expected<void, TransitionError> transition_pause(PauseReason reason, Tick tick);
    [[nodiscard]] std::expected<void, TransitionError> transition_resume(Tick tick);
    [[nodiscard]] std::expected<void, TransitionError> transition_stop(Tick tick);
    [[nodiscard]] std::expected<void, TransitionError> transition_finish_stopping();

    // Adds an executable name, trimmed of white space and with A-Z in lower
    // case, unless it is blank or already listed. Works in every state: names
    // stay for later recordings of the run.
    void exclude_app_in_session(std::string_view exe_name);

    // Recording or Degraded becomes Degraded {reason}, replacing an earlier
    // reason; other states stay. Answers whether the state changed.
    bool degrade(DegradedReason reason);
    // Degraded becomes Recording; the caller has checked that the reason it
    // watches has passed. Answers whether the state changed.
    bool recover();

    // Counter changes that stop at the ends of the 64-bit range.
    void count_step() noexcept;
    void count_missed(std::uint64_t clicks) noexcept;
    void count_other_screen_click() noexcept;
    void withdraw_step() noexcept;  // an app switch that was taken back

    // Whether the moment t belongs to the recorded time of the current
    // recording: not at or before the restart point, not strictly inside a
    // closed pause (either end counts as recorded), and by the state: never
    // while Idle, always while Recording or Degraded, while Paused or
    // Stopping only up to and including the tick of the pause or stop.
    [[nodiscard]] bool tick_is_recorded(Tick t) const noexcept;
    // The restart point alone: false when t is at or before it.
    [[nodiscard]] bool tick_is_after_restart(Tick t) const noexcept;
    // Whether t lies strictly inside a closed pause; with not_excluded the
    // pauses for excluded applications do not count.
    enum class PauseKinds { all, not_excluded };
    [[nodiscard]] bool tick_is_inside_pause(Tick t, PauseKinds kinds = PauseKinds::all) const noexcept;

    RecordingState state;
    std::vector<std::string> excluded_apps;
    std::vector<PauseSpan> pause_log;
    std::optional<Tick> pending_pause_since;
    std::optional<Tick> restart_tick;
    std::uint64_t step_count = 0;
    std::uint64_t missed_count = 0;
    std::uint64_t other_screen_clicks = 0;
    std::uint64_t last_click_id = 0;
    std::uint64_t touch_taps_seen = 0;
    std::uint64_t last_click_id_at_touch_check = 0;
    bool touch_warned = false;
    bool keys_recorded = false;
    bool record_app_switches = true;
    bool full_quality = false;
    bool waiting_for_keys = false;

private:
    void close_open_pause(Tick tick, bool excluded);
};

class LockedStateMachine;

// The reference-counted, mutex-guarded handle through which the recorder's
// threads share the one state machine. Copies share the same machine.
// Lock order: the recorder service's mutex before this one; hold it for
// reads and writes only, never across slow work or a send.
class SharedStateMachine {
public:
    SharedStateMachine();

    [[nodiscard]] LockedStateMachine lock() const;

private:
    struct Inner {
        std::mutex mutex;
        CaptureStateMachine machine;
    };
    std::shared_ptr<Inner> inner_;
};

// The state machine while its mutex is held; released when this goes.
class LockedStateMachine {
public:
    CaptureStateMachine& operator*() const noexcept { return *machine_; }
    CaptureStateMachine* operator->() const noexcept { return machine_; }

private:
    friend class SharedStateMachine;
    LockedStateMachine(std::mutex& mutex, CaptureStateMachine& machine) : lock_(mutex), machine_(&machine) {}

    std::unique_lock<std::mutex> lock_;
    CaptureStateMachine* machine_;
};

// Takes the mutex itself. Without a machine: an empty list. Otherwise a copy
// of the excluded applications while Recording or Degraded, and nothing in
// every other state.
[[nodiscard]] std::optional<std::vector<std::string>> active_excluded_apps(const SharedStateMachine* machine);

}  // namespace pavix::capture
