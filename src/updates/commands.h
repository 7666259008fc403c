#pragma once
// The update commands' bodies, for the command table.

#include "pavix/framework/invoke.h"

namespace pavix::app {

// Sync: the install kind's word ("checks", "portable", "readOnly", ...).
void updates_channel(framework::Invoke& call);
// Async: asks the update endpoint for a newer release; answers UpdateInfo or null.
void updates_check(framework::Invoke& call);
// Async: fetches and verifies the found release into the updates folder;
// answers its version.
void updates_download(framework::Invoke& call);

}  // namespace pavix::app
