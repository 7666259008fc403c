#pragma once
// The user's own pictures (PNG, JPEG or WebP files) added to a guide, and the
// conversion that turns any such file into a stored picture: decoded within
// the pixel limit, fitted within 2,560 pixels (Lanczos3), lossy WebP at
// quality 90. The guide package import converts its pictures the same way.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "pavix/json/record.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"
#include "pavix/library/media/webp.h"

namespace pavix::library {

// The most bytes an imported file may have, and the reason a larger one is
// refused (UnsupportedImage).
inline constexpr std::uint64_t kImportFileLimit = 52'428'800;
inline constexpr std::string_view kImportFileTooLarge = "it is larger than 50 MB";

// The answer of an import: the new media id (32 lower-case hexadecimal
// digits) and the stored picture's size. Written as {"id", "width", "height"}.
struct ImportedImage {
    std::string id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImportedImage&, const ImportedImage&) = default;
};
const json::Record<ImportedImage>& json_record(std::type_identity<ImportedImage>);

// Tells the format by its first bytes (PNG: its 8-byte signature; JPEG:
// FF D8 FF; WebP: "RIFF" at 0 and "WEBP" at 8), then decodes, fits and
// encodes. UnsupportedImage "only PNG, JPEG and WebP images can be used" for
// anything else (any input under 3 bytes included), or the reasons of
// decode_image_limited and webp_encode.
[[nodiscard]] std::expected<EncodedPicture, LibraryError> convert_image_to_webp(std::span<const std::byte> bytes,
                                                                                std::uint64_t max_pixels);
// The second half of convert_image_to_webp, for a picture the caller has
// decoded already: fitted within 2,560 pixels (Lanczos3), lossy WebP at
// quality 90; the errors of webp_encode.
[[nodiscard]] std::expected<EncodedPicture, LibraryError> encode_stored_picture(RgbaPicture picture);

// Stores an encoded picture as a new file of the guide folder's "media"
// folder (made when missing) under a new id; Storage when the folder or the
// file cannot be made, and a failed write leaves no file behind.
[[nodiscard]] std::expected<ImportedImage, LibraryError> store_new_guide_picture(
    const Path& guide_folder, const EncodedPicture& picture, FileSystem& fs = default_file_system());

// Converts the picture and stores it as a new file in the guide's "media"
// folder (made when missing) under a new id. In this order: the errors of
// resolve_guide_folder; UnsupportedImage "it is larger than 50 MB" above
// kImportFileLimit bytes; the conversion's errors; Storage when the folder
// or the file cannot be made. Nothing is written before the conversion
// succeeded, and a failed write leaves no file behind. Importing the same
// picture twice makes two files.
[[nodiscard]] std::expected<ImportedImage, LibraryError> import_guide_image(const Path& library_root,
                                                                            std::string_view guide_id,
                                                                            std::span<const std::byte> bytes,
                                                                            FileSystem& fs = default_file_system());

}  // namespace pavix::library
