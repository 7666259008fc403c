#include "recorder/session_metadata.h"

#include "pavix/text/unicode.h"

namespace pavix::app {

const json::Record<RecordingWording>& json_record(std::type_identity<RecordingWording>) {
    static const json::Record<RecordingWording> record("RecordingWording",
                                                       {
                                                           json::member("language", &RecordingWording::language),
                                                           json::member("tone", &RecordingWording::tone),
                                                       });
    return record;
}

const json::Record<RecordingSettings>& json_record(std::type_identity<RecordingSettings>) {
    static const json::Record<RecordingSettings> record(
        "RecordingSettings",
        {
            json::member("showUnnamedTyping", &RecordingSettings::show_unnamed_typing),
            json::member("wording", &RecordingSettings::wording,
                         json::MemberRules<std::optional<RecordingWording>>{.presence = json::Presence::defaulted,
                                                                            .output = json::Output::omit_when_absent}),
        });
    return record;
}

json::Value session_metadata_value(const SessionMetadata& metadata) {
    return json::Object{
        {"author", metadata.author},
        {"sessionId", metadata.session_id},
        {"settings", json::to_value(metadata.settings)},
        {"startedAt", metadata.started_at},
        {"title", metadata.title},
    };
}

std::string session_title(std::string_view title) {
    const std::string_view trimmed = text::trim_white_space(title);
    return trimmed.empty() ? std::string("Untitled guide") : std::string(trimmed);
}

std::optional<RecordingSettings> stored_recording_settings(const json::Value& session) {
    const json::Value* settings = session.find("settings");
    if (!settings) return std::nullopt;
    auto read = json::read_value<RecordingSettings>(*settings);
    if (!read) return std::nullopt;
    return std::move(*read);
}

}  // namespace pavix::app
