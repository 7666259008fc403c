#pragma once
// recorder_copy_media {sessionId, into, media}: copies pictures of a
// recording's "media" folder into an existing guide ({"kind": "guide",
// libraryId, guideId}) or into the draft of another recording ({"kind":
// "draft", sessionId}), each under the new media id the page chose
// ([{mediaId, newMediaId}]), before the page saves the steps that show
// them. Every source is found before anything is written; a failed copy
// leaves none of its files behind. Answers null.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/invoke.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"

namespace pavix::app {

// The session's picture of that media id ("<id>.webp" in its "media"
// folder): invalidImage for an id that breaks the id rule, imageNotFound
// unless it is a file (links followed).
[[nodiscard]] std::expected<std::filesystem::path, CommandError> resolve_session_media_file(
    const std::filesystem::path& session_folder, std::string_view media_id);

// The pictures of a session, in the order of the ids; the first failure.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, CommandError> resolve_session_media_files(
    RecorderService& recorder, std::string_view session_id, std::span<const std::string> media_ids);

// Command body.
void recorder_copy_media(framework::Invoke& call);

}  // namespace pavix::app
