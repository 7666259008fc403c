#pragma once
// A scenario file's input played into a running recording on the simulated
// desktop, the way the scenario runner and the test control's scenario both
// play it. After each step the desktop settles, then the clock moves 200 ms
// in steps of 10 ms, the recording bar's heartbeat answered before each step
// as its page would, so that the recording's threads see time pass but never
// a silent bar. A recorder step ("pause", "resume", "captureNow",
// "addShortcut", "stop") is called as the bar's page calls it.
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
    bool settled = true;   // the desktop settled after every step
    bool refused = false;  // a recorder step was unknown or its command refused
};

struct ScenarioPlayOptions {
    // Hears "playing: <step>" before each recorder step's command and
    // "<step>: <error>" for one refused.
    std::function<void(std::string_view)> note;
    // Once set, the remaining steps are injected without settling and
    // recorder steps are skipped (the application is going away).
    const std::atomic<bool>* stop = nullptr;
};

// Plays the whole input and returns once its last step has settled.
[[nodiscard]] ScenarioPlayOutcome play_scenario_into_recording(const win32::sim::Scenario& scenario,
                                                               win32::sim::Desktop& desktop, framework::App& app,
                                                               const ScenarioPlayOptions& options = {});

}  // namespace pavix::app

#endif
