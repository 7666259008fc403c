#pragma once
// recorder_get_recording_settings {sessionId}: the recording settings stored
// in the session's "session.json" at the start ({showUnnamedTyping, wording?}),
// so that a draft built later words its steps the same way; null whenever
// they cannot be used, and the page falls back to its own defaults.

#include "pavix/framework/invoke.h"

namespace pavix::app {

// Command body.
void recorder_get_recording_settings(framework::Invoke& call);

}  // namespace pavix::app
