#include "pavix/library/media/picture_import.h"

#include <fmt/format.h>

#include "pavix/base/try.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/util/unique_suffix.h"

namespace pavix::library {

const json::Record<ImportedImage>& json_record(std::type_identity<ImportedImage>) {
    static const json::Record<ImportedImage> record("ImportedImage", {
                                                                         json::member("id", &ImportedImage::id),
                                                                         json::member("width", &ImportedImage::width),
                                                                         json::member("height", &ImportedImage::height),
                                                                     });
    return record;
}

std::expected<EncodedPicture, LibraryError> convert_image_to_webp(std::span<const std::byte> bytes,
                                                                  std::uint64_t max_pixels) {
    const auto format = sniff_picture_format(bytes);
    if (!format) return std::unexpected(LibraryError::unsupported_image("only PNG, JPEG and WebP images can be used"));
    return encode_stored_picture(PAVIX_TRY(decode_image_limited(bytes, *format, max_pixels)));
}

std::expected<EncodedPicture, LibraryError> encode_stored_picture(RgbaPicture picture) {
    RgbaPicture fitted = resize_to_fit(std::move(picture), kStoredPictureSide, ResizeFilter::Lanczos3);
    std::string encoded = PAVIX_TRY(webp_encode(fitted, kStoredPictureQuality));
    return EncodedPicture{.bytes = std::move(encoded), .width = fitted.width, .height = fitted.height};
}

std::expected<ImportedImage, LibraryError> import_guide_image(const Path& library_root, std::string_view guide_id,
                                                              std::span<const std::byte> bytes, FileSystem& fs) {
    const Path guide_folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    if (bytes.size() > kImportFileLimit)
        return std::unexpected(LibraryError::unsupported_image(std::string(kImportFileTooLarge)));
    const EncodedPicture picture = PAVIX_TRY(convert_image_to_webp(bytes, kMaxPicturePixels));
    return store_new_guide_picture(guide_folder, picture, fs);
}

std::expected<ImportedImage, LibraryError> store_new_guide_picture(const Path& guide_folder,
                                                                   const EncodedPicture& picture, FileSystem& fs) {
    const Path media_folder = guide_folder / "media";
    PAVIX_TRY(fs.create_folder_all(media_folder));
    std::string id = unique_temp_suffix();
    PAVIX_TRY(write_new_library_file(media_folder / fmt::format("{}.webp", id), bytes_of(picture.bytes), fs));
    return ImportedImage{.id = std::move(id), .width = picture.width, .height = picture.height};
}

}  // namespace pavix::library
