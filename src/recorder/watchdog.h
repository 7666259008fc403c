#pragma once
// The recording bar's watchdog: the thread "zuvrak-indicator-watchdog" asks
// the bar once a second for a heartbeat and pauses a capturing recording
// when the bar has been silent for more than 8,000 ms, so the program never
// records without showing that it records. Once per stretch of silence it
// shows a warning box on a thread of its own. It ends with the recording's
// worker stop flag.

#include <cstdint>

#include "pavix/capture-win32/input.h"
#include "pavix/capture/state_machine.h"
#include "pavix/capture/uia/cells.h"
#include "pavix/platform/clock.h"
#include "pavix/platform/thread.h"
#include "recorder/fact_channel.h"
#include "recorder/recorder_service.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

struct WatchdogContext {
    framework::App* app = nullptr;
    capture::StopFlag stop_flag;
    RecorderService recorder;
    capture::SharedStateMachine state_machine;
    std::shared_ptr<capture_win32::InputShared> input;
    const platform::Clock* clock = nullptr;            // nullptr: win32::input_clock()
    SpawnThread spawn = platform::spawn_named_thread;  // the warning box's thread
};

// Starts the watchdog; a thread that cannot be made is logged and the
// recording goes on without one.
void spawn_recorder_bar_watchdog(WatchdogContext context);
void run_recorder_bar_watchdog(WatchdogContext context);
// The warning box; returns when the user closes it.
void show_indicator_lost_message();

// Milliseconds since 1970 by the clock; 0 before 1970.
[[nodiscard]] std::uint64_t now_unix_ms(const platform::Clock& clock);

}  // namespace pavix::app
