#include "library/frame.h"

#include <fmt/format.h>

#include <algorithm>

#include "pavix/base/ascii.h"
#include "pavix/base/try.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/write.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/text/unicode.h"
#include "shell/environment.h"
#include "shell/policy.h"

namespace pavix::app {

namespace {

using library::LibraryError;
using std::filesystem::path;

CommandError library_not_ready() { return {"notReady", "The library folder is not initialized."}; }

std::string_view command_error_code(LibraryError::Kind kind) {
    switch (kind) {
        case LibraryError::Kind::InvalidId:
            return "invalidId";
        case LibraryError::Kind::Invalid:
            return "invalidRequest";
        case LibraryError::Kind::LibraryNotFound:
            return "libraryNotFound";
        case LibraryError::Kind::LibraryExists:
            return "libraryExists";
        case LibraryError::Kind::DefaultLibrary:
            return "defaultLibrary";
        case LibraryError::Kind::GuideNotFound:
            return "guideNotFound";
        case LibraryError::Kind::GuideExists:
            return "guideExists";
        case LibraryError::Kind::VersionNotFound:
            return "versionNotFound";
        case LibraryError::Kind::TrashNotFound:
            return "trashNotFound";
        case LibraryError::Kind::ImageNotFound:
            return "imageNotFound";
        case LibraryError::Kind::NewerFormat:
            return "newerFormat";
        case LibraryError::Kind::UnsupportedImage:
            return "unsupportedImage";
        case LibraryError::Kind::ImportRejected:
            return "importRejected";
        case LibraryError::Kind::MoveIncomplete:
            return "moveIncomplete";
        case LibraryError::Kind::OriginalsLeft:
            return "originalsLeft";
        case LibraryError::Kind::Storage:
            return "storageError";
        case LibraryError::Kind::Damaged:
            return "damagedFile";
    }
    return "storageError";
}

void policy_warning(std::string_view message) { framework::logger(kLibraryLogTarget)->warn("{}", message); }

// The listed library the policy's DefaultLibrary names: by name (ASCII case
// ignored), else by folder, each library tried both ways before the next.
const library::LibraryEntry* policy_default_entry(const library::LibraryRegistry& registry, std::string_view value) {
    for (const library::LibraryEntry& entry : registry.entries) {
        if (base::eq_ignore_ascii_case(entry.name, value) || same_policy_folder(entry.path, path(value))) return &entry;
    }
    return nullptr;
}

void apply_policy_default(library::LibraryRegistry& registry, LibraryService& service, std::string_view value) {
    const library::LibraryEntry* entry = policy_default_entry(registry, value);
    if (entry == nullptr) return policy_warning(fmt::format("policy: default library not found: {}", value));
    if (entry->id == registry.default_id) return;
    const std::optional<path> previous = recorder_library_folder(service.recorder);
    // While a recording runs the preferences cannot change, and the default
    // must not move without them: it stays as it is, silently.
    if (!save_library_folder_preference(service, entry->path)) return;
    const std::string id = entry->id;
    if (auto set = library::set_default_library(registry, id, *service.fs); !set) {
        policy_warning(fmt::format("policy: default library not set: {}", set.error().message()));
        if (previous) (void)save_library_folder_preference(service, *previous);
    }
}

}  // namespace

LibraryService make_library_service(const RecorderService& recorder) {
    LibraryService service;
    service.user = recorder.user;
    service.recorder = recorder;
    service.save_preferences =
        [recorder = recorder](const RecorderPreferences& preferences) mutable -> std::expected<void, CommandError> {
        PAVIX_TRY(save_recorder_preferences(recorder, preferences));
        return {};
    };
    return service;
}

// --- The list of libraries ----------------------------------------------------

std::expected<HeldLibraryRegistry, CommandError> hold_library_registry(LibraryService& service) {
    std::unique_lock lock(service.registry->mutex);
    std::optional<library::LibraryRegistry>& held = service.registry->registry;
    if (!held) {
        const auto app_data = service.user ? library_app_folder(*service.user) : std::nullopt;
        if (!app_data) return std::unexpected(library_not_ready());
        const auto default_folder = recorder_library_folder(service.recorder);
        if (!default_folder) return std::unexpected(library_not_ready());
        auto loaded = library::load_library_registry(*app_data, *default_folder, *service.fs, *service.clock);
        if (!loaded) return std::unexpected(library_error_to_command_error(loaded.error()));
        apply_policy_libraries(*loaded, service);
        held = std::move(*loaded);
    }
    return HeldLibraryRegistry(std::move(lock), *held);
}

std::expected<path, CommandError> library_root_for_id(LibraryService& service, std::string_view library_id) {
    const HeldLibraryRegistry held = PAVIX_TRY(hold_library_registry(service));
    auto entry = library::find_library_entry(held.registry(), library_id);
    if (!entry) return std::unexpected(library_error_to_command_error(entry.error()));
    return std::move(entry->path);
}

void apply_policy_libraries(library::LibraryRegistry& registry, LibraryService& service) {
    const OrganisationPolicy& policy = organisation_policy();
    std::size_t number = 0;
    for (const PolicyLibrary& deployed : policy.libraries) {
        ++number;
        const path folder(deployed.path);
        const bool listed = std::ranges::any_of(registry.entries, [&](const library::LibraryEntry& entry) {
            return same_policy_folder(entry.path, folder);
        });
        if (listed) continue;
        const auto found = service.fs->metadata(folder);
        if (!found || found->kind != library::FileKind::folder) {
            policy_warning(fmt::format("policy: library {} folder not found yet", number));
            continue;
        }
        if (auto added = library::add_library(registry, deployed.name, folder, *service.fs); !added)
            policy_warning(fmt::format("policy: library not added: {}", added.error().message()));
    }
    if (policy.default_library) apply_policy_default(registry, service, *policy.default_library);
}

std::string policy_folder_key(const path& folder) {
    std::string text = library::path_text(folder);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    return text::to_lower(text);
}

bool same_policy_folder(const path& a, const path& b) { return policy_folder_key(a) == policy_folder_key(b); }

std::expected<void, CommandError> save_library_folder_preference(LibraryService& service, const path& folder) {
    if (!service.save_preferences) return std::unexpected(CommandError{"notReady", "The recorder is not initialized."});
    const std::string name = service.user ? current_author_name(*service.user) : std::string();
    return service.save_preferences(RecorderPreferences{name, library::path_text(folder)});
}

std::optional<path> library_app_folder(UserCell& user) {
    std::scoped_lock lock(user.mutex);
    return user.record.app_data_folder;
}

std::optional<path> recorder_library_folder(const RecorderService& recorder) {
    std::scoped_lock lock(recorder.core->mutex);
    return recorder.core->inner.library_folder;
}

// --- Errors --------------------------------------------------------------------------

CommandError library_error_to_command_error(const LibraryError& error) {
    const LibraryError::Kind kind = error.kind();
    if (kind == LibraryError::Kind::ImportRejected) {
        framework::logger(kLibraryLogTarget)->warn("Import refused: {}", error.message());
    } else if (kind == LibraryError::Kind::MoveIncomplete || kind == LibraryError::Kind::Storage ||
               kind == LibraryError::Kind::Damaged) {
        framework::logger(kLibraryLogTarget)->error("Library operation failed: {}", error.message());
    }
    std::string message;
    if (kind == LibraryError::Kind::ImportRejected) {
        message = std::string(error.text());
    } else if (kind == LibraryError::Kind::Storage) {
        message = error.io_error()->text();
    } else {
        message = error.message();
    }
    return CommandError{command_error_code(kind), std::move(message)};
}

CommandError io_error_to_command_error(const library::IoError& error) { return {"storageError", error.text()}; }

CommandError json_error_to_command_error(const json::Error& error) { return {"storageError", error.to_string()}; }

// --- Authors and edit locks -------------------------------------------------------

std::string current_author_name(UserCell& user) {
    std::scoped_lock lock(user.mutex);
    return user.record.display_name;
}

library::LockOwner make_lock_owner(const library::LockService& locks, std::string_view author) {
    const std::string_view name = text::trim_white_space(author);
    return library::LockOwner{.name = name.empty() ? std::string("Someone") : std::string(name),
                              .pc = environment_text("COMPUTERNAME").value_or(""),
                              .session = locks.session()};
}

std::expected<void, CommandError> require_edit_lock(const path& library_root, std::string_view guide_id,
                                                    const library::LockService& locks, library::FileSystem& fs) {
    auto holds = library::session_holds_lock(library_root, guide_id, locks.session(), fs);
    if (!holds) return std::unexpected(library_error_to_command_error(holds.error()));
    if (*holds) return {};
    std::string holder(library::kUnknownLockHolder);
    if (auto lock = library::read_guide_lock(library_root, guide_id, fs); lock && *lock) holder = (*lock)->name;
    return std::unexpected(CommandError{
        "lockLost", fmt::format("{} is editing this guide now, so this change wasn't saved here.", holder)});
}

// --- Replies ---------------------------------------------------------------------------

void serialize_guide_summary(json::Writer& writer, const library::GuideSummary& summary) {
    library::write_guide_summary(writer, summary);
}

std::string serialize_guide_with_steps(const json::Value& guide, std::span<const json::Value> steps) {
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    writer.begin_object().key("guide").value(guide).key("steps").begin_array();
    for (const json::Value& step : steps) writer.value(step);
    writer.end_array().end_object();
    return out;
}

std::string serialize_media_ref(const MediaRef& media) {
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    writer.begin_object()
        .key("id")
        .string(media.id)
        .key("width")
        .integer(media.width)
        .key("height")
        .integer(media.height);
    if (!media.notifications.empty()) {
        writer.key("notifications").begin_array();
        for (const capture::PercentBox& box : media.notifications) {
            writer.begin_object().key("x").f64(box.x).key("y").f64(box.y).key("w").f64(box.w).key("h").f64(box.h);
            writer.end_object();
        }
        writer.end_array();
    }
    writer.end_object();
    return out;
}

void respond_json_text(const framework::Responder& responder, const std::expected<std::string, CommandError>& reply) {
    if (!reply) return reject(responder, reply.error());
    responder.resolve_json_text(*reply);
}

void respond_null(const framework::Responder& responder, const std::expected<void, CommandError>& reply) {
    if (!reply) return reject(responder, reply.error());
    responder.resolve(nullptr);
}

void respond_guide_summary(const framework::Responder& responder,
                           const std::expected<library::GuideSummary, CommandError>& reply) {
    if (!reply) return reject(responder, reply.error());
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    serialize_guide_summary(writer, *reply);
    responder.resolve_json_text(std::move(out));
}

}  // namespace pavix::app
