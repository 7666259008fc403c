#include "pavix/library/media/media_files.h"

#include <fmt/format.h>

#include <mutex>

#include "pavix/base/try.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/webp.h"
#include "pavix/library/schema/field_checks.h"

namespace pavix::library {

namespace {

LibraryError read_failure(const IoError& error) {
    if (error.kind() == IoErrorKind::not_found) return LibraryError::image_not_found();
    return LibraryError(error);
}

LibraryError too_large() { return LibraryError(IoError(IoErrorKind::invalid_data, "file too large for a guide")); }

// Making a thumbnail may decode a picture of 100,000,000 pixels (400 MB of
// RGBA) and scale it. The page asks for the thumbnails of a whole guide list
// at once, so they are made one at a time per process rather than each on
// its own worker thread at the same time.
std::mutex& thumbnail_maker() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::expected<Path, LibraryError> media_file_path(const Path& library_root, std::string_view guide_id,
                                                  std::string_view media_id, MediaVariant variant, FileSystem& fs) {
    if (!is_valid_id(media_id)) return std::unexpected(LibraryError::invalid_id("image"));
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const char* suffix = variant == MediaVariant::Thumbnail ? ".thumb.webp" : ".webp";
    return folder / "media" / fmt::format("{}{}", media_id, suffix);
}

std::expected<std::string, LibraryError> read_media_file(const Path& path, FileSystem& fs, std::uint64_t limit) {
    const auto meta = fs.metadata(path);
    if (!meta) return std::unexpected(read_failure(meta.error()));
    if (meta->size > limit) return std::unexpected(too_large());
    auto bytes = fs.read_file(path, limit);
    if (!bytes) return std::unexpected(read_failure(bytes.error()));
    if (bytes->size() > limit) return std::unexpected(too_large());  // it grew since the size test
    return std::move(*bytes);
}

std::expected<std::string, LibraryError> load_guide_image(const Path& library_root, std::string_view guide_id,
                                                          std::string_view media_id, MediaVariant variant,
                                                          FileSystem& fs) {
    const Path picture_path = PAVIX_TRY(media_file_path(library_root, guide_id, media_id, MediaVariant::Picture, fs));
    if (variant == MediaVariant::Picture) return read_media_file(picture_path, fs);

    const Path thumbnail_path =
        PAVIX_TRY(media_file_path(library_root, guide_id, media_id, MediaVariant::Thumbnail, fs));
    if (auto stored = read_media_file(thumbnail_path, fs)) return std::move(*stored);

    std::scoped_lock one_at_a_time(thumbnail_maker());
    // A request for the same thumbnail that made it while this one waited.
    if (auto stored = read_media_file(thumbnail_path, fs)) return std::move(*stored);
    const std::string bytes = PAVIX_TRY(read_media_file(picture_path, fs));
    RgbaPicture picture = PAVIX_TRY(decode_image_limited(bytes_of(bytes), PictureFormat::WebP, kMaxPicturePixels));
    const RgbaPicture fitted = resize_to_fit(std::move(picture), kThumbnailSide, ResizeFilter::Triangle);
    std::string thumbnail = PAVIX_TRY(webp_encode(fitted, kThumbnailQuality));
    // Create-new: of two requests racing for the same thumbnail only one
    // stores it; the other answers its own, equal, bytes.
    (void)write_new_library_file(thumbnail_path, bytes_of(thumbnail), fs);
    return thumbnail;
}

}  // namespace pavix::library
