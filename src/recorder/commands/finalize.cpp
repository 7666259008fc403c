#include "recorder/commands/finalize.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <mutex>
#include <set>

#include "library/frame.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/fs/durable_write.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/guides/guide_save.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/library_registry.h"
#include "recorder/commands/drafts.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/restart_points.h"
#include "recorder/commands/session_folders.h"
#include "recorder/commands/session_steps.h"
#include "recorder/set_up.h"

namespace pavix::app {
namespace {

using std::filesystem::path;

const CommandError kGuideExists{"guideExists", "A guide with this id already exists."};
const CommandError kInvalidRecordingId{"invalidSession", "The recording id is invalid."};

// Finalisations run one after the other, whatever their sessions.
std::mutex& finalize_lock() {
    static std::mutex lock;
    return lock;
}

path published_marker(const path& recordings, std::string_view session_id) {
    return recordings / (std::string(session_id) + ".published.json");
}

std::expected<void, CommandError> from_io(std::expected<void, library::IoError> done) {
    if (!done) return std::unexpected(io_error_to_command_error(done.error()));
    return {};
}

// The guide id: the text "id" of an object, by the id rule.
std::expected<std::string, CommandError> finalised_guide_id(const json::Value& guide) {
    const json::Value* id = guide.is_object() ? guide.find("id") : nullptr;
    const std::string* text = id ? id->as_string() : nullptr;
    if (!text || !library::is_valid_id(*text))
        return std::unexpected(CommandError{"invalidGuide", "The guide has an invalid id."});
    return *text;
}

// A step file that could not be read or copied, named.
CommandError step_file_error(std::string_view name, std::string_view doing, const library::IoError& error) {
    return {"storageError", fmt::format("the step file {} can't be {}: {}", name, doing, error.text())};
}

bool is_regular_file(const path& file, library::FileSystem& fs) {
    auto found = fs.metadata(file);
    return found && found->kind == library::FileKind::file;
}

// The picture a step shows: "/media/id" by the id rule, with ".webp".
std::optional<std::string> step_picture(const json::Value& step) {
    const json::Value* id = step.pointer("/media/id");
    const std::string* text = id ? id->as_string() : nullptr;
    if (!text || !library::is_valid_id(*text)) return std::nullopt;
    return *text + ".webp";
}

// What the recorder core holds for a finalisation, read under its mutex.
struct FinalizeTarget {
    path library_folder;
    path recordings;
};

std::expected<FinalizeTarget, CommandError> finalize_target(RecorderService& recorder,
                                                            const std::optional<path>& library_root) {
    std::scoped_lock lock(recorder.core->mutex);
    const RecorderInner& inner = recorder.core->inner;
    if (!inner.state_machine.lock()->state.is<capture::RecordingState::Idle>())
        return std::unexpected(CommandError{"stillRecording", "Wait for recording to finish before saving the guide."});
    const std::optional<path> folder = library_root ? library_root : inner.library_folder;
    if (!folder) return std::unexpected(CommandError{"notReady", "The library folder is not initialized."});
    return FinalizeTarget{*folder, PAVIX_TRY(recordings_folder(recorder.user.get()))};
}

// Nothing of the guide's name existed: the whole road.
std::expected<void, CommandError> finalize_new_guide(RecorderService& recorder, std::string_view session_id,
                                                     const json::Value& guide, const FinalizeTarget& target,
                                                     const path& guide_folder, const path& staging) {
    const path session_folder = PAVIX_TRY([&] {
        std::scoped_lock lock(recorder.core->mutex);
        return resolve_session_folder(recorder.core->inner, recorder.user.get(), session_id);
    }());
    if (auto copied = copy_session_into_guide(session_folder, session_id, guide, staging, guide_folder); !copied) {
        (void)library::default_file_system().remove_folder_all(staging);
        return copied;
    }
    // Without the record a later call still knows the guide by its session.
    (void)record_published_guide(target.recordings, session_id, *finalised_guide_id(guide), target.library_folder);
    auto deleted = delete_session_folder(recorder, session_id);
    // The guide is saved. Quitting, the session is left for the next run,
    // whose list of recoveries names the guide it was saved as.
    if (!deleted && library::file_writes_closed()) return {};
    return deleted;
}

// Something of the guide's name exists: an earlier call's guide for this
// session, or another guide.
std::expected<void, CommandError> finalize_existing_guide(RecorderService& recorder, std::string_view session_id,
                                                          std::string_view guide_id, const FinalizeTarget& target,
                                                          const path& guide_folder) {
    const json::Value existing = PAVIX_TRY(read_session_json(guide_folder / "guide.json"));
    const json::Value* id = existing.find("id");
    const json::Value* session = existing.find("recordingSessionId");
    const bool ours = id && id->as_str() == guide_id && session && session->as_str() == session_id;
    if (!ours) return std::unexpected(kGuideExists);
    if (!library::is_valid_id(session_id)) return std::unexpected(kInvalidRecordingId);
    (void)record_published_guide(target.recordings, session_id, guide_id, target.library_folder);
    return delete_session_folder(recorder, session_id);
}

}  // namespace

std::optional<std::uint64_t> parse_capture_step_sequence(std::string_view name) noexcept {
    constexpr std::string_view kPrefix = "capture-";
    constexpr std::string_view kSuffix = ".json";
    if (name.size() < 14 || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t sequence = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), sequence);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return sequence;
}

std::optional<std::string> read_saved_guide_id(const path& recordings, std::string_view session_id) {
    if (!library::is_valid_id(session_id)) return std::nullopt;
    const auto marker = read_session_json(published_marker(recordings, session_id));
    if (!marker) return std::nullopt;
    const json::Value* id = marker->find("guideId");
    return validate_id_text(id && id->as_string() ? std::optional(*id->as_string()) : std::nullopt);
}

std::expected<void, CommandError> record_published_guide(const path& recordings, std::string_view session_id,
                                                         std::string_view guide_id, const path& library_folder) {
    return write_session_json_atomically(
        published_marker(recordings, session_id),
        json::Object{{"guideId", std::string(guide_id)}, {"library", library::path_text(library_folder)}});
}

std::expected<void, CommandError> delete_session_folder(RecorderService& recorder, std::string_view session_id) {
    library::FileSystem& fs = library::default_file_system();
    const path recordings = PAVIX_TRY(recordings_folder(recorder.user.get()));
    if (!library::is_valid_id(session_id)) return std::unexpected(kInvalidRecordingId);

    if (auto resolved = fs.canonical(recordings / std::string(session_id)); resolved) {
        auto base = fs.canonical(recordings);
        if (!base) return std::unexpected(io_error_to_command_error(base.error()));
        if (*resolved != *base / std::string(session_id))
            return std::unexpected(
                CommandError{"invalidSession", "The recording folder points outside its expected location."});
        PAVIX_TRY(from_io(fs.remove_folder_all(*resolved)));
    } else if (resolved.error().kind() != library::IoErrorKind::not_found) {
        return std::unexpected(io_error_to_command_error(resolved.error()));
    }

    if (auto removed = fs.remove_file(published_marker(recordings, session_id));
        !removed && removed.error().kind() != library::IoErrorKind::not_found)
        return std::unexpected(io_error_to_command_error(removed.error()));

    std::scoped_lock lock(recorder.core->mutex);
    RecorderInner& inner = recorder.core->inner;
    if (inner.session && inner.session->id == session_id) inner.session.reset();
    return {};
}

std::expected<void, CommandError> copy_session_into_guide(const path& session_folder, std::string_view session_id,
                                                          const json::Value& guide, const path& staging,
                                                          const path& guide_folder) {
    library::FileSystem& fs = library::default_file_system();
    json::Value document = guide;
    json::Object& members = *document.as_object();
    members.insert_or_assign("recordingSessionId", std::string(session_id));
    const std::string author = PAVIX_TRY(read_session_author(session_folder));
    for (const char* member : {"owner", "createdBy", "updatedBy"}) members.insert_or_assign(member, author);
    PAVIX_TRY(from_store(library::check_guide_document(document)));

    PAVIX_TRY(from_io(fs.create_folder_all(staging / "steps")));
    PAVIX_TRY(from_io(fs.create_folder_all(staging / "media")));
    const std::string text = json::to_json_pretty(document);
    PAVIX_TRY(from_io(library::write_new_file_durably(staging / "guide.json", library::bytes_of(text), fs)));

    // The draft's steps are the guide's, whatever their names; without a
    // draft, the recorded steps up to the restart point are left behind.
    const path draft = session_folder / "draft";
    const bool has_draft = is_regular_file(draft / "guide.json", fs);
    const path source = has_draft ? draft / "steps" : session_folder / "steps";
    const std::optional<std::uint64_t> restart = has_draft ? std::nullopt : read_restart_point(session_folder);

    auto listing = fs.list_folder(source);
    if (!listing) return std::unexpected(io_error_to_command_error(listing.error()));
    std::set<std::string> pictures;
    for (const auto& entry : *listing) {
        if (!entry) return std::unexpected(io_error_to_command_error(entry.error()));
        if (!has_json_extension(entry->name)) continue;
        if (restart) {
            const auto sequence = parse_capture_step_sequence(entry->name);
            if (sequence && *sequence <= *restart) continue;
        }
        auto bytes = fs.read_file(source / entry->name, std::numeric_limits<std::uint64_t>::max() - 1);
        if (!bytes) return std::unexpected(step_file_error(entry->name, "read", bytes.error()));
        if (has_draft) {
            // A draft's steps were stored as the page sent them; one that is
            // no JSON, that the step checks refuse or that the guide would
            // not load under its name stops the guide here, before the
            // session could be deleted with it.
            const json::Value step = PAVIX_TRY(from_store(library::check_step_file(entry->name, *bytes)));
            if (auto picture = step_picture(step)) pictures.insert(std::move(*picture));
        } else if (const auto step = json::parse_json_value(*bytes)) {
            if (auto picture = step_picture(*step)) pictures.insert(std::move(*picture));
        }
        if (auto copied =
                library::write_new_file_durably(staging / "steps" / entry->name, library::bytes_of(*bytes), fs);
            !copied) {
            return std::unexpected(step_file_error(entry->name, "copied", copied.error()));
        }
    }

    for (const std::string& picture : pictures) {
        const path from = session_folder / "media" / picture;
        if (!is_regular_file(from, fs)) continue;
        PAVIX_TRY(from_io(fs.copy_file(from, staging / "media" / picture)));
    }

    // Never over whatever took the name meanwhile (an empty folder, a link).
    if (auto moved = fs.rename_no_replace(staging, guide_folder); !moved) {
        if (moved.error().kind() == library::IoErrorKind::already_exists) return std::unexpected(kGuideExists);
        return std::unexpected(io_error_to_command_error(moved.error()));
    }
    return {};
}

std::expected<void, CommandError> finalize_recording_into_library(RecorderService& recorder, LibraryService& libraries,
                                                                  std::string_view session_id, const json::Value& guide,
                                                                  const std::optional<std::string>& library_id) {
    std::optional<path> library_root;
    if (library_id) library_root = PAVIX_TRY(library_root_for_id(libraries, *library_id));

    std::scoped_lock one_at_a_time(finalize_lock());
    const FinalizeTarget target = PAVIX_TRY(finalize_target(recorder, library_root));
    const std::string guide_id = PAVIX_TRY(finalised_guide_id(guide));

    if (read_saved_guide_id(target.recordings, session_id)) return delete_session_folder(recorder, session_id);

    const path guides = target.library_folder / "guides";
    const path guide_folder = guides / guide_id;
    const path staging = guides / (".finalizing-" + guide_id + "-" + recorder_unique_value());
    if (!library::default_file_system().metadata(guide_folder))
        return finalize_new_guide(recorder, session_id, guide, target, guide_folder, staging);
    return finalize_existing_guide(recorder, session_id, guide_id, target, guide_folder);
}

void recorder_finalize(framework::Invoke& call) {
    RecorderService& recorder = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    LibraryService& libraries = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "libraries"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    const auto guide = PAVIX_READ_CALL(call, framework::arg<json::Value>(call, "guide"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::optional<std::string>>(call, "libraryId"));
    respond_null(call.responder, finalize_recording_into_library(recorder, libraries, session_id, guide, library_id));
}

}  // namespace pavix::app
