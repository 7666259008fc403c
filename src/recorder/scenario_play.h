#pragma once
// A scenario file's input played into a running recording on the simulated
// desktop, the way the scenario runner and the test control's scenario both
// play it. After each step the desktop settles (its message queues and UI
// Automation's events), then the clock moves 200 ms in steps of 10 ms, the
// recording bar's heartbeat answered as its page would, so that the
// recording's threads see time pass but never a silent bar. A recorder step
// ("pause", "resume", "captureNow", "addShortcut", "stop") is called as the
// bar's page calls it.
//
// Only where the simulated desktop is (not in a Windows build).

#ifndef _WIN32

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "pavix/platform/sim/desktop.h"
#include "pavix/platform/sim/scenario.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

struct ScenarioPlayOutcome {
    bool settled = true;         // the desktop settled after every step
    bool refused = false;        // a recorder step was unknown or its command refused
    std::size_t heartbeats = 0;  // the bar's heartbeats answered
};

struct ScenarioPlayOptions {
    // Hears "playing: <step>" before each recorder step's command and
    // "<step>: <error>" for one refused.
    std::function<void(std::string_view)> note;
    // Once set, the remaining steps are injected without settling and
    // recorder steps are skipped (the application is going away).
    const std::atomic<bool>* stop = nullptr;
    // How many "recorder:heartbeat-request" events the bar has been sent so
    // far. Given, the heartbeat is answered as the bar's page answers it:
    // once at the start, then once for each new request. Not given (a real
    // page answers for itself), it is answered every round as well.
    std::function<std::size_t()> heartbeat_requests;
    // The recording's threads that wait on the clock between two steps
    // (recording_clock_waiters): each round waits for them before the clock
    // moves on (with wait_for_quiet, only until the step "stop" has been
    // played).
    std::size_t clock_waiters = 3;
    // How long (in real time) a round waits for them at most. A thread still
    // at work when the clock moves sees its deadlines pass early (say, an
    // element lookup times out), and one that has yet to run sees the user's
    // seconds go by at once (a capture worker whose first pass comes after
    // the whole input was played takes the foreground changes before the
    // clicks, and a "captureNow" goes to the journal first), so a play that
    // must give the same records every time waits long.
    std::chrono::milliseconds clock_wait_limit{10'000};
    // Each round also waits (as long) until no other thread of the process
    // is at work, so that the clock never moves while a thread woken by
    // another (the lookup worker handed a click) has yet to run: the same
    // play gives the same records on a busy machine.
    bool wait_for_quiet = true;
    // Whether the recording still runs. Given, a round waits for its threads
    // only while it does: a page may stop the recording itself, and then its
    // threads end and would be waited for in vain.
    std::function<bool()> recording_runs;
};

// The threads of a recording that wait on the clock between two steps: the
// capture worker, the bar's watchdog, the UI Automation reader and, with
// keystrokes, the key thread.
[[nodiscard]] constexpr std::size_t recording_clock_waiters(bool keys) noexcept { return keys ? 4 : 3; }

// Plays the whole input and returns once its last step has settled.
[[nodiscard]] ScenarioPlayOutcome play_scenario_into_recording(const win32::sim::Scenario& scenario,
                                                               win32::sim::Desktop& desktop, framework::App& app,
                                                               const ScenarioPlayOptions& options = {});

}  // namespace pavix::app

#endif
