#include "library/frame.h"

#include <fmt/format.h>

#include <algorithm>

#include "pavix/base/ascii.h"
#include "pavix/base/try.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/write.h"
#include "pavix/library/guides/versions.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/text/unicode.h"
#include "system/environment.h"
#include "system/policy.h"

namespace pavix::app {

namespace {

using library::LibraryError;
using std::filesystem::path;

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

}  // namespace

// --- The list of libraries ----------------------------------------------------

std::expected<path, CommandError> library_root_for_id(LibraryService& service, std::string_view library_id) {
    const HeldLibraryRegistry held = PAVIX_TRY(open_library_registry(service));
    auto entry = library::find_library_entry(held.registry(), library_id);
    if (!entry) return std::unexpected(library_error_to_command_error(entry.error()));
    return std::move(entry->path);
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

// --- Authors and edit locks -------------------------------------------------------

namespace {

// The OS account this run runs as: DOMAIN\name, the name alone without a
// domain, nothing without a name.
std::string os_account() {
    const std::string name = environment_text("USERNAME").value_or("");
    if (name.empty()) return {};
    const std::string domain = environment_text("USERDOMAIN").value_or("");
    return domain.empty() ? name : domain + "\\" + name;
}

}  // namespace

library::LockOwner make_lock_owner(const library::LockService& locks, std::string_view author) {
    const std::string_view name = text::trim_white_space(author);
    return library::LockOwner{.name = name.empty() ? std::string("Someone") : std::string(name),
                              .pc = environment_text("COMPUTERNAME").value_or(""),
                              .session = locks.session(),
                              .user = os_account()};
}

std::expected<void, CommandError> require_edit_lock(const path& library_root, std::string_view guide_id,
                                                    const library::LockService& locks, library::FileSystem& fs) {
    auto holds = library::session_holds_lock(library_root, guide_id, locks.session(), fs);
    if (!holds) return std::unexpected(library_error_to_command_error(holds.error()));
    // A restore of this run that could not undo itself, or one taken over
    // with the lock, is mended first: a guide between two states is not
    // written until it is whole.
    if (*holds) return from_store(library::mend_restores_taken_on(library_root, guide_id, locks.session(), fs));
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
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_object().key("guide").value(guide).key("steps").begin_array();
        for (const json::Value& step : steps) writer.value(step);
        writer.end_array().end_object();
    });
}

std::string serialize_media_ref(const MediaRef& media) {
    return json::compact_text([&](json::Writer& writer) {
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
    });
}

void respond_guide_summary(const framework::Responder& responder,
                           const std::expected<library::GuideSummary, CommandError>& reply) {
    if (!reply) return reject(responder, reply.error());
    responder.resolve_json_text(
        json::compact_text([&](json::Writer& writer) { serialize_guide_summary(writer, *reply); }));
}

}  // namespace pavix::app
