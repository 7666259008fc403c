#include "recorder/commands/media_copy.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>
#include <variant>

#include "library/edit_lock_session.h"
#include "library/frame.h"
#include "pavix/json/record.h"
#include "pavix/library/fs/durable_write.h"
#include "pavix/library/media/media_copy.h"
#include "pavix/library/schema/field_checks.h"
#include "recorder/commands/frame.h"
#include "recorder/commands/session_folders.h"

namespace pavix::app {

// One picture to copy: its id in the source session and its id where it goes.
struct MediaRename {
    std::string media_id;
    std::string new_media_id;
};

struct GuideDestination {
    std::string library_id;
    std::string guide_id;
};
struct DraftDestination {
    std::string session_id;
};
using MediaDestination = std::variant<GuideDestination, DraftDestination>;

const json::Record<MediaRename>& json_record(std::type_identity<MediaRename>) {
    static const json::Record<MediaRename> record("MediaRename",
                                                  {
                                                      json::member("mediaId", &MediaRename::media_id),
                                                      json::member("newMediaId", &MediaRename::new_media_id),
                                                  });
    return record;
}

const json::TaggedUnion<MediaDestination>& json_tagged_union(std::type_identity<MediaDestination>) {
    static const json::TaggedUnion<MediaDestination> destination(
        "MediaDestination", "kind",
        json::tagged("guide", json::Record<GuideDestination>::struct_variant(
                                  "MediaDestination::Guide",
                                  {
                                      json::member("libraryId", &GuideDestination::library_id),
                                      json::member("guideId", &GuideDestination::guide_id),
                                  })),
        json::tagged("draft",
                     json::Record<DraftDestination>::struct_variant(
                         "MediaDestination::Draft", {
                                                        json::member("sessionId", &DraftDestination::session_id),
                                                    })));
    return destination;
}

namespace {

using std::filesystem::path;

const CommandError kInvalidImage{"invalidImage", "The image reference is invalid."};

std::vector<std::string> source_ids(std::span<const MediaRename> renames) {
    std::vector<std::string> ids;
    ids.reserve(renames.size());
    for (const MediaRename& rename : renames) ids.push_back(rename.media_id);
    return ids;
}

std::expected<void, CommandError> copy_into_draft(RecorderService& recorder, std::string_view session_id,
                                                  const DraftDestination& into, std::span<const MediaRename> renames) {
    if (!std::ranges::all_of(renames, [](const MediaRename& r) { return library::is_valid_id(r.new_media_id); }))
        return std::unexpected(kInvalidImage);
    const std::vector<path> sources = PAVIX_TRY(resolve_session_media_files(recorder, session_id, source_ids(renames)));
    const path destination = PAVIX_TRY([&] {
        std::scoped_lock lock(recorder.core->mutex);
        return refuse_while_recording(recorder.core->inner, recorder.user.get(), into.session_id);
    }());

    library::FileSystem& fs = library::default_file_system();
    std::vector<path> written;
    for (std::size_t i = 0; i < renames.size(); ++i) {
        const path target = destination / "media" / (renames[i].new_media_id + ".webp");
        auto bytes = fs.read_file(sources[i], std::numeric_limits<std::uint64_t>::max() - 1);
        std::expected<void, library::IoError> done;
        if (bytes)
            done = library::write_new_file_durably(target, library::bytes_of(*bytes), fs);
        else
            done = std::unexpected(std::move(bytes).error());
        if (!done) {
            for (const path& file : written) (void)fs.remove_file(file);
            return std::unexpected(io_error_to_command_error(done.error()));
        }
        written.push_back(target);
    }
    return {};
}

std::expected<void, CommandError> copy_into_guide(RecorderService& recorder, LibraryService& libraries,
                                                  const EditLockSession& locks, std::string_view session_id,
                                                  const GuideDestination& into, std::span<const MediaRename> renames) {
    const std::vector<path> sources = PAVIX_TRY(resolve_session_media_files(recorder, session_id, source_ids(renames)));
    const path root = PAVIX_TRY(library_root_for_id(libraries, into.library_id));
    // The guide side goes through the library service's file system, as every library command does.
    library::FileSystem& fs = *libraries.fs;
    PAVIX_TRY(require_edit_lock(root, into.guide_id, *locks.locks, fs));
    std::vector<library::MediaCopyItem> items;
    items.reserve(renames.size());
    for (std::size_t i = 0; i < renames.size(); ++i) items.push_back({sources[i], renames[i].new_media_id});
    return from_store(library::copy_media_into_guide(root, into.guide_id, items, fs));
}

}  // namespace

std::expected<path, CommandError> resolve_session_media_file(const path& session_folder, std::string_view media_id) {
    if (!library::is_valid_id(media_id)) return std::unexpected(kInvalidImage);
    const path file = session_folder / "media" / (std::string(media_id) + ".webp");
    const auto found = library::default_file_system().metadata(file);
    if (!found || found->kind == library::FileKind::folder || found->kind == library::FileKind::symlink)
        return std::unexpected(CommandError{"imageNotFound", "The screenshot was not found."});
    return file;
}

std::expected<std::vector<path>, CommandError> resolve_session_media_files(RecorderService& recorder,
                                                                           std::string_view session_id,
                                                                           std::span<const std::string> media_ids) {
    const path folder = PAVIX_TRY([&] {
        std::scoped_lock lock(recorder.core->mutex);
        return resolve_session_folder(recorder.core->inner, recorder.user.get(), session_id);
    }());
    std::vector<path> files;
    files.reserve(media_ids.size());
    for (const std::string& id : media_ids) files.push_back(PAVIX_TRY(resolve_session_media_file(folder, id)));
    return files;
}

void recorder_copy_media(framework::Invoke& call) {
    RecorderService& recorder = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    LibraryService& libraries = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "libraries"));
    const EditLockSession& locks = *PAVIX_READ_CALL(call, framework::service<EditLockSession>(call, "locks"));
    const auto session_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "sessionId"));
    const auto into = PAVIX_READ_CALL(call, typed_arg<MediaDestination>(call, "into"));
    const auto media = PAVIX_READ_CALL(call, typed_arg<std::vector<MediaRename>>(call, "media"));
    respond_null(call.responder,
                 std::visit(
                     [&](const auto& destination) {
                         if constexpr (std::is_same_v<std::decay_t<decltype(destination)>, DraftDestination>)
                             return copy_into_draft(recorder, session_id, destination, media);
                         else
                             return copy_into_guide(recorder, libraries, locks, session_id, destination, media);
                     },
                     into));
}

}  // namespace pavix::app
