#pragma once
// A session's draft: the guide the page builds from a finished recording and
// the user edits before finalising it, kept in the session folder's "draft"
// ("guide.json" and one file per step, named by its id, in "steps"). The
// content belongs to the page: the application stores the JSON values it is
// given and checks nothing but the step ids that name the files.
//
// Commands, each answering null unless it reads:
//   recorder_load_draft {sessionId}                 null, or {"guide", "steps"} (works during a recording)
//   recorder_save_draft {sessionId, guide, steps}   replaces the whole draft
//   recorder_save_draft_guide {sessionId, guide}
//   recorder_save_draft_step {sessionId, step}
//   recorder_delete_draft_step {sessionId, stepId}
// The writing ones refuse while any recording runs ("stillRecording").

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/invoke.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "system/command_error.h"

namespace pavix::app {

// Whether a folder entry's name has the extension "json": exactly, in lower
// case, after the name's last point ("capture-7.JSON" and ".json" have not).
// Step files and journal entry files are told by it.
[[nodiscard]] bool has_json_extension(std::string_view name) noexcept;

// The JSON values of the folder's files with the extension "json" (exactly,
// lower case; ".json" alone has none), read in listing order, then sorted
// stably by their text member "sortKey" compared byte for byte, values
// without one first. A failure to list, read or parse any of them answers
// storageError and nothing else.
[[nodiscard]] std::expected<std::vector<json::Value>, CommandError> read_session_steps(
    const std::filesystem::path& folder, library::FileSystem& fs = library::default_file_system());

// The step's id: the text member "id" of an object, by the id rule; else
// invalidStep "The step has an invalid id.".
[[nodiscard]] std::expected<std::string, CommandError> check_step_id(const json::Value& step);

// noDraft "This recording has no draft to edit yet." unless the draft
// folder's "guide.json" is a file (links followed).
[[nodiscard]] std::expected<void, CommandError> require_draft(const std::filesystem::path& draft_folder,
                                                              library::FileSystem& fs = library::default_file_system());

// Command bodies.
void recorder_load_draft(framework::Invoke& call);
void recorder_save_draft(framework::Invoke& call);
void recorder_save_draft_guide(framework::Invoke& call);
void recorder_save_draft_step(framework::Invoke& call);
void recorder_delete_draft_step(framework::Invoke& call);

}  // namespace pavix::app
