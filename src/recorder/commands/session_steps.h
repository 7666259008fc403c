#pragma once
// The steps of a recording: the page words each journaled fact as a step and
// stores it with recorder_append_step {sessionId, step} in the session
// folder's "steps", one file per step id, written once and stamped with the
// session's author as "updatedBy"; every window then hears
// "recorder:step-added" {sessionId, step as sent}, and a keyboard-shortcut
// step ("action" exactly "keypress") also refreshes "recorder:state".
// recorder_get_session_steps {sessionId} answers the stored steps in
// "sortKey" order.

#include <expected>
#include <filesystem>
#include <string>

#include "pavix/framework/invoke.h"
#include "system/command_error.h"

namespace pavix::app {

// The text member "author" of the session's "session.json", else "";
// storageError when the file cannot be read or is not JSON.
[[nodiscard]] std::expected<std::string, CommandError> read_session_author(const std::filesystem::path& session_folder);

// Command bodies.
void recorder_append_step(framework::Invoke& call);
void recorder_get_session_steps(framework::Invoke& call);

}  // namespace pavix::app
