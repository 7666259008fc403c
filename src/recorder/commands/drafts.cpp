#include "recorder/commands/drafts.h"

#include <algorithm>
#include <optional>

#include "pavix/library/schema/field_checks.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/session_folders.h"
#include "recorder/recorder_service.h"
#include "recorder/set_up.h"

namespace pavix::app {
namespace {

using std::filesystem::path;

const CommandError kInvalidStep{"invalidStep", "The step has an invalid id."};

std::optional<std::string_view> sort_key(const json::Value& step) {
    const json::Value* key = step.find("sortKey");
    if (!key) return std::nullopt;
    return key->as_str();
}

path draft_folder(const path& session_folder) { return session_folder / "draft"; }
path step_file(const path& steps_folder, std::string_view id) { return steps_folder / (std::string(id) + ".json"); }

// The held core and the session folder of a writing command.
template <class Work>
std::expected<void, CommandError> with_idle_session(RecorderService& service, std::string_view session_id, Work work) {
    std::scoped_lock lock(service.core->mutex);
    const path folder = PAVIX_TRY(refuse_while_recording(service.core->inner, service.user.get(), session_id));
    return work(folder);
}

// A name beside the draft, distinct from `taken`: two values made within one
// clock step are equal.
std::string staging_name(std::string_view taken = {}) {
    std::string name;
    do {
        name = ".draft-" + recorder_unique_value();
    } while (name == taken);
    return name;
}

void remove_entry(const path& entry, library::FileSystem& fs) {
    auto kind = fs.symlink_metadata(entry);
    if (kind && kind->kind == library::FileKind::folder)
        (void)fs.remove_folder_all(entry);
    else
        (void)fs.remove_file(entry);
}

// Writes the new draft beside the old one, then swaps them so that no
// failure leaves the session without a draft it had: the old "draft" is
// renamed aside, the staging folder renamed to "draft" (no replacing), and
// only then the aside copy deleted. Should the second rename fail, the old
// draft is renamed back.
std::expected<void, CommandError> save_whole_draft(const path& session_folder, const json::Value& guide,
                                                   const json::Array& steps) {
    library::FileSystem& fs = library::default_file_system();
    const std::string staging_leaf = staging_name();
    const path staging = session_folder / staging_leaf;
    auto staged = [&]() -> std::expected<void, CommandError> {
        if (auto made = fs.create_folder(staging); !made)
            return std::unexpected(io_error_to_command_error(made.error()));
        if (auto made = fs.create_folder(staging / "steps"); !made)
            return std::unexpected(io_error_to_command_error(made.error()));
        PAVIX_TRY(write_session_json_atomically(staging / "guide.json", guide, fs));
        for (const json::Value& step : steps) {
            const std::string id = PAVIX_TRY(check_step_id(step));
            PAVIX_TRY(write_session_json_atomically(step_file(staging / "steps", id), step, fs));
        }
        return {};
    }();
    if (!staged) {
        (void)fs.remove_folder_all(staging);
        return staged;
    }

    const path draft = draft_folder(session_folder);
    std::optional<path> aside;
    if (fs.metadata(draft) || fs.symlink_metadata(draft)) {
        aside = session_folder / staging_name(staging_leaf);
        if (auto moved = fs.rename_no_replace(draft, *aside); !moved) {
            (void)fs.remove_folder_all(staging);
            return std::unexpected(io_error_to_command_error(moved.error()));
        }
    }
    if (auto swapped = fs.rename_no_replace(staging, draft); !swapped) {
        if (aside) (void)fs.rename_no_replace(*aside, draft);
        (void)fs.remove_folder_all(staging);
        return std::unexpected(io_error_to_command_error(swapped.error()));
    }
    if (aside) remove_entry(*aside, fs);
    return {};
}

}  // namespace

bool has_json_extension(std::string_view name) noexcept {
    const std::size_t point = name.rfind('.');
    return point != std::string_view::npos && point != 0 && name.substr(point + 1) == "json";
}

std::expected<std::vector<json::Value>, CommandError> read_session_steps(const path& folder, library::FileSystem& fs) {
    auto listing = fs.list_folder(folder);
    if (!listing) return std::unexpected(io_error_to_command_error(listing.error()));
    std::vector<json::Value> steps;
    for (const auto& entry : *listing) {
        if (!entry) return std::unexpected(io_error_to_command_error(entry.error()));
        if (!has_json_extension(entry->name)) continue;
        steps.push_back(PAVIX_TRY(read_session_json(folder / entry->name, fs)));
    }
    std::stable_sort(steps.begin(), steps.end(), [](const json::Value& a, const json::Value& b) {
        const auto ka = sort_key(a);
        const auto kb = sort_key(b);
        if (!kb) return false;
        if (!ka) return true;
        return *ka < *kb;
    });
    return steps;
}

std::expected<std::string, CommandError> check_step_id(const json::Value& step) {
    const json::Value* id = step.find("id");
    const std::string* text = id ? id->as_string() : nullptr;
    if (!text || !library::is_valid_id(*text)) return std::unexpected(kInvalidStep);
    return *text;
}

std::expected<void, CommandError> require_draft(const path& draft, library::FileSystem& fs) {
    auto guide = fs.metadata(draft / "guide.json");
    if (!guide || guide->kind != library::FileKind::file)
        return std::unexpected(CommandError{"noDraft", "This recording has no draft to edit yet."});
    return {};
}

void recorder_load_draft(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    library::FileSystem& fs = library::default_file_system();
    std::expected<json::Value, CommandError> reply = [&]() -> std::expected<json::Value, CommandError> {
        std::scoped_lock lock(service.core->mutex);
        const path draft =
            draft_folder(PAVIX_TRY(resolve_session_folder(service.core->inner, service.user.get(), session_id)));
        if (!require_draft(draft, fs)) return json::Value(nullptr);
        json::Value guide = PAVIX_TRY(read_session_json(draft / "guide.json", fs));
        std::vector<json::Value> steps = PAVIX_TRY(read_session_steps(draft / "steps", fs));
        return json::Object{{"guide", std::move(guide)}, {"steps", json::Array(std::move(steps))}};
    }();
    respond_value(call.responder, reply);
}

void recorder_save_draft(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    const auto guide = PAVIX_READ_CALL(call, framework::arg<json::Value>(call, "guide"));
    const auto steps = PAVIX_READ_CALL(call, typed_arg<json::Array>(call, "steps"));
    respond_null(call.responder, with_idle_session(service, session_id, [&](const path& folder) {
                     return save_whole_draft(folder, guide, steps);
                 }));
}

void recorder_save_draft_guide(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    const auto guide = PAVIX_READ_CALL(call, framework::arg<json::Value>(call, "guide"));
    respond_null(call.responder,
                 with_idle_session(service, session_id, [&](const path& folder) -> std::expected<void, CommandError> {
                     PAVIX_TRY(require_draft(draft_folder(folder)));
                     return write_session_json_atomically(draft_folder(folder) / "guide.json", guide);
                 }));
}

void recorder_save_draft_step(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    const auto step = PAVIX_READ_CALL(call, framework::arg<json::Value>(call, "step"));
    respond_null(call.responder,
                 with_idle_session(service, session_id, [&](const path& folder) -> std::expected<void, CommandError> {
                     PAVIX_TRY(require_draft(draft_folder(folder)));
                     const std::string id = PAVIX_TRY(check_step_id(step));
                     return write_session_json_atomically(step_file(draft_folder(folder) / "steps", id), step);
                 }));
}

void recorder_delete_draft_step(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    const auto step_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "stepId"));
    if (!library::is_valid_id(step_id)) return reject(call.responder, kInvalidStep);
    respond_null(call.responder,
                 with_idle_session(service, session_id, [&](const path& folder) -> std::expected<void, CommandError> {
                     PAVIX_TRY(require_draft(draft_folder(folder)));
                     auto removed =
                         library::default_file_system().remove_file(step_file(draft_folder(folder) / "steps", step_id));
                     if (!removed && removed.error().kind() != library::IoErrorKind::not_found &&
                         removed.error().kind() != library::IoErrorKind::not_a_folder)
                         return std::unexpected(io_error_to_command_error(removed.error()));
                     return {};
                 }));
}

}  // namespace pavix::app
