#include "library/from_parts.h"

#include <fmt/format.h>

#include <map>

#include "library/frame.h"
#include "pavix/base/keyed_hash.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/library/guides/guide_folders.h"
#include "pavix/library/guides/guide_save.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/new_guide.h"
#include "pavix/library/json_files.h"
#include "pavix/library/media/media_files.h"
#include "pavix/library/schema/field_checks.h"

namespace pavix::app {

namespace {

using library::LibraryError;
using std::filesystem::path;

// A file that is there (links followed) and is no folder.
bool is_existing_file(const path& file, library::FileSystem& fs) {
    const auto found = fs.metadata(file);
    return found && found->kind == library::FileKind::file;
}

// The source files of every picture, in list order, each library looked up
// once. Of entries that share a newMediaId only the last is kept: its picture
// and its thumbnail (or none) then come from one source.
std::expected<std::vector<library::MediaPart>, CommandError> resolve_pictures(LibraryService& service,
                                                                              const std::vector<MediaFrom>& media) {
    std::map<std::string, path, std::less<>> roots;
    std::vector<library::MediaPart> parts;
    base::KeyedMap<std::string, std::size_t> position;
    for (const MediaFrom& from : media) {
        auto known = roots.find(from.from_library_id);
        if (known == roots.end()) {
            path root = PAVIX_TRY(library_root_for_id(service, from.from_library_id));
            known = roots.emplace(from.from_library_id, std::move(root)).first;
        }
        using library::MediaVariant;
        const path picture = PAVIX_TRY(from_store(library::media_file_path(
            known->second, from.from_guide_id, from.media_id, MediaVariant::Picture, *service.fs)));
        if (!is_existing_file(picture, *service.fs)) {
            return std::unexpected(library_error_to_command_error(LibraryError::image_not_found()));
        }
        const path thumbnail = PAVIX_TRY(from_store(library::media_file_path(
            known->second, from.from_guide_id, from.media_id, MediaVariant::Thumbnail, *service.fs)));
        library::MediaPart part{
            .media_id = from.new_media_id,
            .picture = picture,
            .thumbnail = is_existing_file(thumbnail, *service.fs) ? std::optional<path>(thumbnail) : std::nullopt};
        if (const auto [seen, added] = position.try_emplace(from.new_media_id, parts.size()); added) {
            parts.push_back(std::move(part));
        } else {
            parts[seen->second] = std::move(part);
        }
    }
    return parts;
}

// The record, the steps and the new media ids, in this order; the first
// failure is the answer.
std::expected<void, LibraryError> check_parts(const path& root, const json::Value& guide,
                                              const std::vector<json::Value>& steps,
                                              const std::vector<library::MediaPart>& pictures,
                                              library::FileSystem& fs) {
    const std::string* id = guide["id"].as_string();
    if (!guide.is_object() || id == nullptr || !library::is_valid_id(*id)) {
        return std::unexpected(LibraryError::invalid_id("guide"));
    }
    PAVIX_TRY(library::check_format_version(guide, "guide"));
    // Saving refuses a document that reading could never load again.
    PAVIX_TRY(library::check_guide_document(guide));
    PAVIX_TRY(library::guide_document_text(guide));
    if (!library::guide_id_free(root, *id, fs)) return std::unexpected(LibraryError::guide_exists());

    base::KeyedSet<> seen;
    for (const json::Value& step : steps) {
        const std::string* step_id = step["id"].as_string();
        if (!step.is_object() || step_id == nullptr || !library::is_valid_id(*step_id)) {
            return std::unexpected(LibraryError::invalid_id("step"));
        }
        PAVIX_TRY(library::check_format_version(step, "step"));
        if (!seen.insert(*step_id).second) {
            return std::unexpected(LibraryError::invalid(fmt::format("The step {} is in the guide twice.", *step_id)));
        }
        PAVIX_TRY(library::check_step_document(step));
        PAVIX_TRY(library::guide_document_text(step));
    }
    for (const library::MediaPart& picture : pictures) {
        if (!library::is_valid_id(picture.media_id)) return std::unexpected(LibraryError::invalid_id("image"));
    }
    return {};
}

std::expected<void, LibraryError> write_parts(library::GuideParts parts, library::FileSystem& fs) {
    PAVIX_TRY(fs.create_folder_all(library::guides_folder(parts.library_root)));
    parts.staging = library::guide_staging_folder(parts.library_root, parts.guide_id);
    if (auto written = library::write_guide_parts(parts, fs); !written) {
        (void)fs.remove_folder_all(parts.staging);
        return written;
    }
    return {};
}

}  // namespace

const json::Record<MediaFrom>& json_record(std::type_identity<MediaFrom>) {
    static const json::Record<MediaFrom> record("MediaFrom",
                                                {
                                                    json::member("fromLibraryId", &MediaFrom::from_library_id),
                                                    json::member("fromGuideId", &MediaFrom::from_guide_id),
                                                    json::member("mediaId", &MediaFrom::media_id),
                                                    json::member("newMediaId", &MediaFrom::new_media_id),
                                                });
    return record;
}

std::expected<library::GuideSummary, CommandError> create_guide_from_parts(LibraryService& service,
                                                                           std::string_view library_id,
                                                                           const json::Value& guide,
                                                                           const std::vector<json::Value>& steps,
                                                                           const std::vector<MediaFrom>& media) {
    std::vector<library::MediaPart> pictures = PAVIX_TRY(resolve_pictures(service, media));
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    PAVIX_TRY(from_store(check_parts(root, guide, steps, pictures, *service.fs)));
    const std::string guide_id = *guide["id"].as_string();
    PAVIX_TRY(from_store(write_parts(library::GuideParts{.staging = {},
                                                         .library_root = root,
                                                         .guide_id = guide_id,
                                                         .guide = guide,
                                                         .steps = steps,
                                                         .media = std::move(pictures),
                                                         .media_folder = std::nullopt},
                                     *service.fs)));
    return from_store(library::guide_summary_cached(root, guide_id, *service.fs));
}

void library_create_from_parts(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide = PAVIX_READ_CALL(call, framework::arg<json::Value>(call, "guide"));
    const auto steps = PAVIX_READ_CALL(call, framework::arg<std::vector<json::Value>>(call, "steps"));
    const auto media = PAVIX_READ_CALL(call, framework::arg<std::vector<MediaFrom>>(call, "media"));
    respond_guide_summary(call.responder, create_guide_from_parts(service, library_id, guide, steps, media));
}

}  // namespace pavix::app
