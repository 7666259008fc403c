#include "library/pictures.h"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <optional>

#include "library/frame.h"
#include "ocr/privacy_ocr.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/bin.h"
#include "pavix/library/media/media_files.h"
#include "pavix/library/media/picture_import.h"
#include "pavix/library/schema/field_checks.h"

namespace pavix::app {

namespace {

using std::filesystem::path;

std::expected<std::string, CommandError> load_image_data_url(LibraryService& service, std::string_view library_id,
                                                             std::string_view guide_id, std::string_view media_id,
                                                             bool thumbnail) {
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    const auto variant = thumbnail ? library::MediaVariant::Thumbnail : library::MediaVariant::Picture;
    const std::string bytes =
        PAVIX_TRY(from_store(library::load_guide_image(root, guide_id, media_id, variant, *service.fs)));
    std::string url;
    json::write_json_string(webp_data_url(bytes), url);
    return url;
}

// A picture of a guide in the library's Bin, from the entry `trash_id`,
// which must hold that guide: the picture, or a thumbnail stored with it
// (none is made in the Bin).
std::expected<std::string, CommandError> load_binned_image_data_url(LibraryService& service,
                                                                    std::string_view library_id,
                                                                    std::string_view guide_id,
                                                                    std::string_view trash_id,
                                                                    std::string_view media_id, bool thumbnail) {
    using library::LibraryError;
    const auto refused = [](const LibraryError& error) {
        return std::unexpected(library_error_to_command_error(error));
    };
    const path root = PAVIX_TRY(library_root_for_id(service, library_id));
    if (!library::is_valid_id(media_id)) return refused(LibraryError::invalid_id("image"));
    if (!library::is_valid_id(trash_id)) return refused(LibraryError::invalid_id("bin entry"));
    const path entry = library::bin_folder(root) / std::string(trash_id);
    // As the Bin lists its entries: a link is none.
    const auto kind = service.fs->symlink_metadata(entry);
    if (!kind || kind->kind != library::FileKind::folder) return refused(LibraryError::trash_not_found());
    const std::optional<library::BinEntry> found = library::read_bin_entry(entry, trash_id, *service.fs);
    if (!found || found->guide_id != guide_id) return refused(LibraryError::trash_not_found());
    const path file = entry / "media" / fmt::format("{}{}", media_id, thumbnail ? ".thumb.webp" : ".webp");
    const std::string bytes = PAVIX_TRY(from_store(library::read_media_file(file, *service.fs)));
    std::string url;
    json::write_json_string(webp_data_url(bytes), url);
    return url;
}

std::expected<std::string, CommandError> import_image(LibraryService& service, const framework::RawBody& body) {
    const auto library_id = plain_header(body, "x-library");
    const auto guide_id = plain_header(body, "x-guide");
    if (!library_id || !guide_id) return std::unexpected(CommandError{"invalidRequest", "The image has no guide."});
    const path root = PAVIX_TRY(library_root_for_id(service, *library_id));
    const library::ImportedImage imported =
        PAVIX_TRY(from_store(library::import_guide_image(root, *guide_id, library::bytes_of(body.bytes), *service.fs)));
    return serialize_media_ref(MediaRef{.id = imported.id, .width = imported.width, .height = imported.height});
}

}  // namespace

std::string webp_data_url(std::string_view bytes) {
    constexpr std::string_view prefix = "data:image/webp;base64,";
    const std::size_t encoded_size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string url(prefix.size() + encoded_size, '\0');
    std::copy(prefix.begin(), prefix.end(), url.begin());
    sodium_bin2base64(url.data() + prefix.size(), encoded_size, reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    url.resize(url.size() - 1);  // the terminating NUL
    return url;
}

void library_load_image(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto library_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "libraryId"));
    const auto guide_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "guideId"));
    const auto media_id = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "mediaId"));
    const bool thumbnail = PAVIX_READ_CALL(call, framework::arg<bool>(call, "thumbnail"));
    const auto trash_id = PAVIX_READ_CALL(call, framework::arg<std::optional<std::string>>(call, "trashId"));
    respond_json_text(call.responder,
                      trash_id
                          ? load_binned_image_data_url(service, library_id, guide_id, *trash_id, media_id, thumbnail)
                          : load_image_data_url(service, library_id, guide_id, media_id, thumbnail));
}

void library_import_image(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto* body = std::get_if<framework::RawBody>(&call.payload);
    if (body == nullptr)
        return reject(call.responder, CommandError{"invalidRequest", "The image arrived in the wrong form."});
    respond_json_text(call.responder, import_image(service, *body));
}

}  // namespace pavix::app
