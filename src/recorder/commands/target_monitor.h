#pragma once
// The monitor a recording is restricted to. The page lists the connected
// monitors and, before a recording, chooses one of them or every monitor;
// the recorder core holds the choice until it is changed again (not on
// disk), and each recording start hands it to the capture.
//
// Commands: recorder_get_monitors (a list of {bounds, primary, name}),
// recorder_set_target_monitor {bounds: {left, top, right, bottom} or
// [l, t, r, b] or null} (null).

#include "pavix/framework/invoke.h"

namespace pavix::app {

void recorder_get_monitors(framework::Invoke& call);
void recorder_set_target_monitor(framework::Invoke& call);

}  // namespace pavix::app
