#include "recorder/commands/recovery.h"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pavix/framework/app.h"
#include "pavix/json/writer.h"
#include "pavix/library/schema/field_checks.h"
#include "recorder/commands/drafts.h"
#include "recorder/commands/finalize.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/restart_points.h"
#include "recorder/commands/session_folders.h"
#include "recorder/recorder_service.h"
#include "system/command_body.h"

namespace pavix::app {
namespace {

using std::filesystem::path;

constexpr std::string_view kRecoveredTitle = "Recovered guide";

struct RecoveryInfo {
    std::string session_id;
    std::string title;
    std::uint64_t event_count = 0;
    bool stopped = false;
    std::optional<std::string> saved_guide_id;
};

struct SavedGuide {
    std::string id;
    std::string title;
};

// The text member "title" of a JSON object (an empty one too), else the
// title of a recovered guide.
std::string title_of(const json::Value& document) {
    const json::Value* title = document.find("title");
    const std::string* text = title ? title->as_string() : nullptr;
    return text ? *text : std::string(kRecoveredTitle);
}

std::string session_title(const path& session_folder) {
    const auto session = read_session_json(session_folder / "session.json");
    return session ? title_of(*session) : std::string(kRecoveredTitle);
}

bool exists(const path& entry, library::FileSystem& fs) { return fs.metadata(entry).has_value(); }

// Recording session id -> the guide saved from it, from the guides of the
// recorder's library; built on first use. No library folder, or a library
// without a "guides" folder, has saved no guide.
class SavedGuideIndex {
public:
    explicit SavedGuideIndex(std::optional<path> library_folder) : library_folder_(std::move(library_folder)) {}

    std::expected<std::optional<SavedGuide>, CommandError> find(const std::string& session_id) {
        if (!built_) {
            PAVIX_TRY(build());
            built_ = true;
        }
        const auto found = guides_.find(session_id);
        if (found == guides_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::expected<void, CommandError> build() {
        if (!library_folder_) return {};
        library::FileSystem& fs = library::default_file_system();
        const path guides = *library_folder_ / "guides";
        auto listing = fs.list_folder(guides);
        if (!listing) {
            if (listing.error().kind() == library::IoErrorKind::not_found) return {};
            return std::unexpected(io_error_to_command_error(listing.error()));
        }
        for (const auto& entry : *listing) {
            if (!entry) return std::unexpected(io_error_to_command_error(entry.error()));
            if (!library::is_valid_id(entry->name)) continue;
            const auto guide = read_session_json(guides / entry->name / "guide.json");
            if (!guide || !guide->is_object()) continue;
            const json::Value* id = guide->find("id");
            if (!id || id->as_str() != std::string_view(entry->name)) continue;
            const json::Value* session = guide->find("recordingSessionId");
            const std::string* session_id = session ? session->as_string() : nullptr;
            if (!session_id || !library::is_valid_id(*session_id)) continue;
            guides_.insert_or_assign(*session_id, SavedGuide{entry->name, title_of(*guide)});
        }
        return {};
    }

    std::optional<path> library_folder_;
    bool built_ = false;
    std::map<std::string, SavedGuide> guides_;
};

// The number of journal entry files in the listing; unreadable entries are
// passed over.
std::uint64_t journal_entry_count(const library::FolderListing& listing) {
    return static_cast<std::uint64_t>(
        std::ranges::count_if(listing, [](const auto& entry) { return entry && has_json_extension(entry->name); }));
}

std::string serialize_recoveries(const std::vector<RecoveryInfo>& recoveries) {
    return json::compact_text([&](json::Writer& out) {
        out.begin_array();
        for (const RecoveryInfo& info : recoveries) {
            out.begin_object().key("sessionId").string(info.session_id).key("title").string(info.title);
            out.key("eventCount").integer(info.event_count).key("stopped").boolean(info.stopped);
            out.key("savedGuideId");
            if (info.saved_guide_id)
                out.string(*info.saved_guide_id);
            else
                out.null();
            out.end_object();
        }
        out.end_array();
    });
}

std::expected<std::string, CommandError> list_recoveries(RecorderService& recorder) {
    path recordings;
    std::optional<path> library_folder;
    std::optional<std::string> current;
    {
        std::scoped_lock lock(recorder.core->mutex);
        recordings = PAVIX_TRY(recordings_folder(recorder.user.get()));
        library_folder = recorder.core->inner.library_folder;
        current = recorder.core->inner.session_id();
    }
    library::FileSystem& fs = library::default_file_system();
    SavedGuideIndex index(std::move(library_folder));
    auto listing = fs.list_folder(recordings);
    if (!listing) return std::unexpected(io_error_to_command_error(listing.error()));

    std::vector<RecoveryInfo> found;
    for (const auto& entry : *listing) {
        if (!entry) return std::unexpected(io_error_to_command_error(entry.error()));
        // Published records and other files are no session; an id is checked first.
        if (!library::is_valid_id(entry->name)) continue;
        const path folder = recordings / entry->name;
        const auto kind = fs.metadata(folder);
        if (!kind || kind->kind != library::FileKind::folder) continue;
        const std::string title = session_title(folder);
        if (auto saved = read_saved_guide_id(recordings, entry->name)) {
            found.push_back({entry->name, title, 0, true, std::move(saved)});
            continue;
        }
        if (auto saved = PAVIX_TRY(index.find(entry->name))) {
            found.push_back({entry->name, std::move(saved->title), 0, true, std::move(saved->id)});
            continue;
        }
        auto events = fs.list_folder(folder / "events");
        if (!events) {
            if (events.error().kind() == library::IoErrorKind::not_found) continue;
            return std::unexpected(io_error_to_command_error(events.error()));
        }
        const std::uint64_t count = journal_entry_count(*events);
        const bool stopped = exists(folder / ".stopped", fs);
        if (count == 0 && !stopped && entry->name != current) continue;
        found.push_back({entry->name, title, count, stopped, std::nullopt});
    }

    if (current && std::ranges::none_of(found, [&](const RecoveryInfo& info) { return info.session_id == *current; })) {
        if (auto saved = PAVIX_TRY(index.find(*current)))
            found.push_back({*current, std::move(saved->title), 0, true, std::move(saved->id)});
    }
    std::ranges::sort(found, {}, &RecoveryInfo::session_id);
    return serialize_recoveries(found);
}

std::expected<json::Value, CommandError> recovery_records(RecorderService& recorder, std::string_view session_id) {
    library::FileSystem& fs = library::default_file_system();
    std::scoped_lock lock(recorder.core->mutex);
    const path events =
        PAVIX_TRY(resolve_session_folder(recorder.core->inner, recorder.user.get(), session_id)) / "events";
    auto listing = fs.list_folder(events);
    if (!listing) return std::unexpected(io_error_to_command_error(listing.error()));
    std::vector<std::string> names;
    for (const auto& entry : *listing)
        if (entry && has_json_extension(entry->name)) names.push_back(entry->name);
    std::ranges::sort(names);
    json::Array records;
    for (const std::string& name : names) records.push_back(PAVIX_TRY(read_session_json(events / name)));
    return json::Value(std::move(records));
}

std::expected<RecorderStatus, CommandError> recover_session(RecorderService& recorder, std::string_view session_id) {
    library::FileSystem& fs = library::default_file_system();
    std::scoped_lock lock(recorder.core->mutex);
    RecorderInner& inner = recorder.core->inner;
    if (!inner.state_machine.lock()->state.is<capture::RecordingState::Idle>())
        return std::unexpected(
            CommandError{"busy", "Save or discard the current recording before recovering another."});
    const path folder = PAVIX_TRY(resolve_session_folder(inner, recorder.user.get(), session_id));
    const json::Value session = PAVIX_TRY(read_session_json(folder / "session.json"));
    const json::Value* named = session.find("sessionId");
    if (!named || named->as_str() != session_id)
        return std::unexpected(CommandError{"invalidSession", "The recording metadata does not match its id."});
    auto events = fs.list_folder(folder / "events");
    if (!events) return std::unexpected(io_error_to_command_error(events.error()));
    if (journal_entry_count(*events) == 0 && !exists(folder / ".stopped", fs))
        return std::unexpected(CommandError{"incompleteSession", "This recording stopped before capture began."});

    RecordingSession recovered = new_recording_session(std::string(session_id), folder);
    recovered.restart_point = read_restart_point(folder);
    inner.session = std::move(recovered);
    return build_recorder_status(inner.state_machine, inner.session_id(), inner.mouse_source_is_hook);
}

}  // namespace

void recorder_get_recoveries(framework::Invoke& call) {
    RecorderService& recorder = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    respond_json_text(call.responder, list_recoveries(recorder));
}

void recorder_get_recovery_records(framework::Invoke& call) {
    RecorderService& recorder = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    respond_value(call.responder, recovery_records(recorder, session_id));
}

void recorder_recover_session(framework::Invoke& call) {
    RecorderService& recorder = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    auto status = recover_session(recorder, session_id);
    if (!status) return reject(call.responder, status.error());
    publish_recorder_status(*call.app, *status);
    call.responder.resolve_json_text(serialize_recorder_status(*status));
}

}  // namespace pavix::app
