#pragma once
// Recordings left behind: a session folder stays until its recording is
// finalised or discarded, so a crash, a closed application or an unsaved
// recording leaves it for the next run.
//
// Commands:
//   recorder_get_recoveries          [{sessionId, title, eventCount, stopped, savedGuideId}] by session id
//   recorder_get_recovery_records {sessionId}   the journal entries' values in sequence order
//   recorder_recover_session {sessionId}        makes the session the recorder's own again
//                                               (state stays idle) and answers the status
// A session whose guide was saved already (its published record, or a guide
// of the recorder's library whose "recordingSessionId" names it) is listed
// with that guide's id, for the page to finish it with recorder_finalize.

#include "pavix/framework/invoke.h"

namespace pavix::app {

// Command bodies.
void recorder_get_recoveries(framework::Invoke& call);
void recorder_get_recovery_records(framework::Invoke& call);
void recorder_recover_session(framework::Invoke& call);

}  // namespace pavix::app
