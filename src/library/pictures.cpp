#include "library/pictures.h"

#include <sodium.h>

#include <algorithm>

#include "library/frame.h"
#include "ocr/privacy_ocr.h"
#include "pavix/base/try.h"
#include "pavix/framework/args.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/media/media_files.h"
#include "pavix/library/media/picture_import.h"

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
    respond_json_text(call.responder, load_image_data_url(service, library_id, guide_id, media_id, thumbnail));
}

void library_import_image(framework::Invoke& call) {
    LibraryService& service = *PAVIX_READ_CALL(call, framework::service<LibraryService>(call, "service"));
    const auto* body = std::get_if<framework::RawBody>(&call.payload);
    if (body == nullptr)
        return reject(call.responder, CommandError{"invalidRequest", "The image arrived in the wrong form."});
    respond_json_text(call.responder, import_image(service, *body));
}

}  // namespace pavix::app
