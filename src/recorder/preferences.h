#pragma once
// The recorder preferences: the author's display name and the library folder
// that new guides go to, kept in "recorder-settings.json" in the app-data
// folder.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "command_error.h"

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

}  // namespace pavix::app
