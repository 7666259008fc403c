#pragma once
// Finalising a recording into a guide: recorder_finalize {sessionId, guide,
// libraryId} writes the page's guide document, the session's steps and the
// pictures they show as a new guide folder of a library, records beside the
// session folder that its guide was saved ("<id>.published.json"), then
// deletes the session folder and that record. Answers null.
//
// The guide is assembled in ".finalizing-<guide id>-<unique>" in the
// library's "guides" folder and moved to its name by one rename that never
// replaces. A call that failed part-way, or whose answer was lost, can be
// repeated: the published record, or a guide folder whose "guide.json" names
// this session, tells that the guide was written, and the call then only
// finishes the clean-up. Finalisations run one at a time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/value.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"

namespace pavix::app {

// The sequence of a capture step file, "capture-" digits ".json" (an
// optional "+" before the digits, leading zeros allowed, no overflow);
// nothing for any other name.
[[nodiscard]] std::optional<std::uint64_t> parse_capture_step_sequence(std::string_view name) noexcept;

// The "guideId" of the session's published record when it follows the id
// rule; nothing when the record is missing, unreadable or holds no such id,
// and for a session id that breaks the rule. Never fails.
[[nodiscard]] std::optional<std::string> read_saved_guide_id(const std::filesystem::path& recordings,
                                                             std::string_view session_id);

// Writes {"guideId", "library": the folder as text} as the session's
// published record, atomically.
[[nodiscard]] std::expected<void, CommandError> record_published_guide(const std::filesystem::path& recordings,
                                                                       std::string_view session_id,
                                                                       std::string_view guide_id,
                                                                       const std::filesystem::path& library_folder);

// Deletes the session folder (only when its canonical path is the
// recordings folder's own child of that name: a link elsewhere answers
// invalidSession and nothing is deleted), then the published record, then
// lets go of the recorder's active session of that id. A missing folder or
// record is no failure.
[[nodiscard]] std::expected<void, CommandError> delete_session_folder(RecorderService& recorder,
                                                                      std::string_view session_id);

// Assembles the guide in `staging` and renames it to `guide_folder`:
// "guide.json" (the document with "recordingSessionId", "owner",
// "createdBy" and "updatedBy" set), the step files byte for byte (the
// draft's when the session has one, otherwise the recorded steps after the
// restart point) and each picture they show once. The document must pass
// the guide checks, and each of the draft's steps the checks of
// library::check_step_file (JSON, the step checks, named by its id):
// invalidRequest with the fault, naming the step file, otherwise. A step
// file that cannot be read or copied is storageError "the step file {}
// can't be read: {}" ("copied") with its name and the system's error.
// guideExists when the guide folder's name was taken meanwhile. The caller
// removes the staging folder on failure.
[[nodiscard]] std::expected<void, CommandError> copy_session_into_guide(const std::filesystem::path& session_folder,
                                                                        std::string_view session_id,
                                                                        const json::Value& guide,
                                                                        const std::filesystem::path& staging,
                                                                        const std::filesystem::path& guide_folder);

// The whole command after its arguments were read.
[[nodiscard]] std::expected<void, CommandError> finalize_recording_into_library(
    RecorderService& recorder, LibraryService& libraries, std::string_view session_id, const json::Value& guide,
    const std::optional<std::string>& library_id);

// Command body.
void recorder_finalize(framework::Invoke& call);

}  // namespace pavix::app
