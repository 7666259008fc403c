#pragma once
// The recorder preferences: the author's display name and the library folder
// that new guides go to, kept in "recorder-settings.json" in the app-data
// folder.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "library/library_service.h"
#include "pavix/framework/invoke.h"
#include "pavix/json/record.h"
#include "recorder/recorder_service.h"
#include "system/command_error.h"
#include "system/user.h"

namespace pavix::app {

inline constexpr std::string_view kRecorderSettingsFile = "recorder-settings.json";
inline constexpr std::size_t kLongestDisplayName = 120;  // Unicode characters

// The name trimmed of white space when it has at most 120 characters.
[[nodiscard]] std::optional<std::string> validated_display_name(std::string_view name);

// The preferences with the name trimmed, or invalidPreferences. The folder
// must be an absolute local one (library::is_local_absolute_folder).
[[nodiscard]] std::expected<RecorderPreferences, CommandError> validate_recorder_preferences(
    const RecorderPreferences& preferences);

// Saves new preferences and makes them the values in use, in this order:
// the check above; invalidPreferences otherwise; with the recorder core held
// to the end, recordingActive unless the recording state is Idle, notReady
// "The recorder is not initialized." while the User has no app-data folder;
// the library folder's "guides" folder and marker (storageError); the file
// "recorder-settings.json" through a temporary file renamed over it
// (storageError, the old file kept); then the folder in the recorder core and
// the name in the User. A failure leaves the values in use as they were.
// Answers the saved preferences, the name trimmed.
[[nodiscard]] std::expected<RecorderPreferences, CommandError> save_recorder_preferences(
    RecorderService& recorder, const RecorderPreferences& preferences);

// The library commands' service over the recorder's handles: the User, the
// recorder's library folder, its preferences saved by
// save_recorder_preferences.
[[nodiscard]] LibraryService make_library_service(const RecorderService& recorder);

// The file's text: pretty JSON {displayName, libraryFolder}, no final line break.
[[nodiscard]] std::string recorder_preferences_json(const RecorderPreferences& preferences);

// {displayName, libraryFolder}, both required, from an object or a list of
// the two; written in that order.
const json::Record<RecorderPreferences>& json_record(std::type_identity<RecorderPreferences>);

// Command bodies: recorder_set_preferences {preferences} answers the saved
// preferences; recorder_get_preferences the values in use, or notReady "The
// library folder is not initialized." before setup.
void recorder_set_preferences(framework::Invoke& call);
void recorder_get_preferences(framework::Invoke& call);

}  // namespace pavix::app
