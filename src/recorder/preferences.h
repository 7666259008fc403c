#pragma once
// The recorder preferences: the author's display name and the library folder
// that new guides go to, kept in "recorder-settings.json" in the app-data
// folder.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "command_error.h"
#include "recorder/mod.h"

namespace pavix::app {

inline constexpr std::string_view kRecorderSettingsFile = "recorder-settings.json";
inline constexpr std::size_t kLongestDisplayName = 120;  // Unicode characters

struct RecorderPreferences {
    std::string display_name;
    std::string library_folder;
    bool operator==(const RecorderPreferences&) const = default;
};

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

// The file's text: pretty JSON {displayName, libraryFolder}, no final line break.
[[nodiscard]] std::string recorder_preferences_json(const RecorderPreferences& preferences);

}  // namespace pavix::app
