#pragma once
// Recording session folders: the recordings folder in the app-data folder,
// one folder per session named by its id. The commands that name a session
// turn its id into a folder here; the writing ones refuse first while any
// recording runs; the session's own JSON files are replaced atomically.
//
// Layout of a session folder: "session.json", "events" (the journal),
// "media" (screenshots), "steps" (worded steps), "draft" with its staging
// folders ".draft-<unique>", "restart.json", ".stopped", and
// "<stem>.<unique>.tmp" left by an interrupted write. Beside the folder,
// "<id>.published.json" once its guide has been saved.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"
#include "system/user.h"

namespace pavix::app {

// The app-data folder joined with "recordings", neither tested nor created;
// notReady "The recorder is not initialized." until setup has stored the
// app-data folder in the User. Takes the User's mutex for the copy.
[[nodiscard]] std::expected<std::filesystem::path, CommandError> recordings_folder(UserCell* user);

// The folder of a session, the caller holding the recorder core's mutex:
// invalidSession unless the id follows the id rule (before anything else);
// the active session's own folder, unchecked; otherwise the folder of that
// name in the recordings folder (notReady), which must be a folder, links
// followed (sessionNotFound).
[[nodiscard]] std::expected<std::filesystem::path, CommandError> resolve_session_folder(
    const RecorderInner& inner, UserCell* user, std::string_view session_id,
    library::FileSystem& fs = library::default_file_system());

// stillRecording "Wait for recording to finish before editing the guide."
// unless the recording state is Idle, whatever the id; then
// resolve_session_folder. The caller holds the recorder core's mutex.
[[nodiscard]] std::expected<std::filesystem::path, CommandError> refuse_while_recording(
    const RecorderInner& inner, UserCell* user, std::string_view session_id,
    library::FileSystem& fs = library::default_file_system());

// The temporary name of a session file: its extension replaced by the unique
// value and ".tmp" ("guide.json" through "guide.<unique>.tmp",
// "x.published.json" through "x.published.<unique>.tmp"; a name without one
// gets ".<unique>.tmp" appended).
[[nodiscard]] std::filesystem::path session_temporary_path(const std::filesystem::path& target,
                                                           std::string_view unique);

// Replaces `target` with the value, pretty-printed, through a new temporary
// file beside it (flushed, closed, renamed over the target). The folder is
// not created. On failure the temporary file is removed, the target keeps its
// content, and the answer is storageError with the file-system error's text.
[[nodiscard]] std::expected<void, CommandError> write_session_json_atomically(
    const std::filesystem::path& target, const json::Value& value,
    library::FileSystem& fs = library::default_file_system());

// A session file read whole and parsed as one JSON value: storageError with
// the file-system error's text, or the parser's message and position.
[[nodiscard]] std::expected<json::Value, CommandError> read_session_json(
    const std::filesystem::path& file, library::FileSystem& fs = library::default_file_system());

// The text when it follows the id rule (1 to 128 of A-Z, a-z, 0-9, "-", "_").
[[nodiscard]] std::optional<std::string> validate_id_text(const std::optional<std::string>& text);

}  // namespace pavix::app
