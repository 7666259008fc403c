#pragma once
// Throwing a recording away. An ended recording whose session the recorder
// still holds loses its folder at once; a running one is stopped with its
// discard mark raised, and its capture worker deletes the folder once the
// journal is closed.
//
// Command: recorder_discard (no arguments) answers the RecorderStatus.

#include <expected>

#include "pavix/platform/clock.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"

namespace pavix::framework {
class App;
class Invoke;
}  // namespace pavix::framework

namespace pavix::app {

// Under the core's mutex for its whole run, publication included. `clock`
// gives the stop's tick (nullptr: the input clock).
std::expected<RecorderStatus, CommandError> discard_recording(RecorderCore& core, framework::App& app,
                                                              const platform::Clock* clock = nullptr);

void recorder_discard(framework::Invoke& call);

}  // namespace pavix::app
