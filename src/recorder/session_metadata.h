#pragma once
// "session.json", written by the start of a recording into its session
// folder: who recorded it, its id, the recording settings the page words its
// steps with, when it started and the guide's title. Read back for the
// settings, the author of stored steps, recovery and finalising.
//
// The file is built as a generic JSON value, so its members come out in ASCII
// order: author, sessionId, settings, startedAt, title.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "pavix/json/record.h"
#include "pavix/json/value.h"

namespace pavix::app {

// The language and tone the page words steps in; stored as sent, unchecked.
struct RecordingWording {
    std::string language;
    std::string tone;
    bool operator==(const RecordingWording&) const = default;
};

// From an object ("showUnnamedTyping" required, "wording" missing or null for
// none) or a list of one or two values in that order; other members ignored.
struct RecordingSettings {
    bool show_unnamed_typing = false;
    std::optional<RecordingWording> wording;
    bool operator==(const RecordingSettings&) const = default;
};

const json::Record<RecordingWording>& json_record(std::type_identity<RecordingWording>);
const json::Record<RecordingSettings>& json_record(std::type_identity<RecordingSettings>);

struct SessionMetadata {
    std::string author;  // may be empty
    std::string session_id;
    RecordingSettings settings;
    std::uint64_t started_at = 0;  // milliseconds since 1970
    std::string title;             // trimmed; "Untitled guide" when nothing was left
};

// The file's value: settings {showUnnamedTyping, wording {language, tone}},
// wording left out when there is none.
[[nodiscard]] json::Value session_metadata_value(const SessionMetadata& metadata);

// The title as stored: Unicode White_Space trimmed at both ends, "Untitled
// guide" when nothing is left.
[[nodiscard]] std::string session_title(std::string_view title);

// The settings of a parsed "session.json": its member "settings" read by the
// rules above, or nothing when the value is no object, has no "settings" or
// they break the rules.
[[nodiscard]] std::optional<RecordingSettings> stored_recording_settings(const json::Value& session);

}  // namespace pavix::app
