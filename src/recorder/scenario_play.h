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

#include "pavix/capture/state_machine.h"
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
};

// Plays the whole input into the recording whose state machine is
// `recording` and returns once its last step has settled. Before the clock
// moves, each round waits for the recording's threads that wait on the clock
// between two steps (the capture worker, the bar's watchdog, the UI
// Automation pre-reader and, when it records keystrokes, the key thread) as
// long as the recording runs (not once it is stopping), then until no other
// thread of the process is at work (also while the recording ends, so that
// its ending threads reach their waits). So the clock never moves while a
// thread has yet to do its part: one still at work would see its deadlines
// pass early (an element lookup times out), and one yet to run would see the
// user's seconds go by at once (a capture worker whose first pass comes after
// the whole input takes the clicks after a "captureNow", and no app switch in
// its quiet start). The same play thus gives the same records on a busy
// machine. Each of these waits lasts at most ten seconds of real time.
[[nodiscard]] ScenarioPlayOutcome play_scenario_into_recording(const win32::sim::Scenario& scenario,
                                                               win32::sim::Desktop& desktop, framework::App& app,
                                                               const capture::SharedStateMachine& recording,
                                                               const ScenarioPlayOptions& options = {});

}  // namespace pavix::app

#endif
