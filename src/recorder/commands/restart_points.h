#pragma once
// Restart points: starting again throws away what was recorded so far
// without ending the recording. The journal keeps every fact; the restart
// point ("afterSequence" in the session's "restart.json") is the sequence of
// the last entry written at that moment, and only entries after it are steps
// of the guide. The last start again can be undone while nothing has been
// counted since.
//
// Commands: recorder_start_again and recorder_undo_start_again (answer the
// status; emit "recorder:restarted" {afterSequence, sessionId} and then
// "recorder:state"), recorder_get_restart_point {sessionId} (the number read
// from the file, or null).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "pavix/framework/invoke.h"
#include "system/command_error.h"

namespace pavix::app {

inline constexpr std::string_view kRestartFile = "restart.json";

// The "afterSequence" of the folder's "restart.json" when it is an integer
// from 0 to 2^64-1 in an object; nothing in every other case. Never fails.
[[nodiscard]] std::optional<std::uint64_t> read_restart_point(const std::filesystem::path& session_folder);

// Writes {"afterSequence", "formatVersion": 1} atomically, or removes the
// file when there is no point ("not found" is success); storageError otherwise.
[[nodiscard]] std::expected<void, CommandError> write_restart_point(const std::filesystem::path& session_folder,
                                                                    std::optional<std::uint64_t> after_sequence);

// Command bodies.
void recorder_start_again(framework::Invoke& call);
void recorder_undo_start_again(framework::Invoke& call);
void recorder_get_restart_point(framework::Invoke& call);

}  // namespace pavix::app
