#pragma once
// A guide's pictures: "media\<media id>.webp" in the guide's folder, each
// with an optional smaller thumbnail "media\<media id>.thumb.webp" beside it
// (lossy, longer side at most 480 pixels) that is made the first time it is
// asked for and never refreshed: a replaced picture gets a new media id.
//
// No locks: callers run these on the asynchronous runtime's worker threads.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

// The most bytes a picture file read from a guide (or a recording) may have.
inline constexpr std::uint64_t kMediaFileLimit = 104'857'600;

enum class MediaVariant { Picture, Thumbnail };

// The file of a media id in a guide. InvalidId ("image") unless the id is 1
// to 128 characters of A-Z, a-z, 0-9, "-" and "_", tested before the guide
// folder is resolved; then the errors of resolve_guide_folder.
[[nodiscard]] std::expected<Path, LibraryError> media_file_path(const Path& library_root, std::string_view guide_id,
                                                                std::string_view media_id, MediaVariant variant,
                                                                FileSystem& fs = default_file_system());

// The whole file. ImageNotFound when it is missing; Storage "file too large
// for a guide" above `limit` bytes (tested from its size before it is read,
// and again while reading); Storage for any other failure.
[[nodiscard]] std::expected<std::string, LibraryError> read_media_file(const Path& path,
                                                                       FileSystem& fs = default_file_system(),
                                                                       std::uint64_t limit = kMediaFileLimit);

// The bytes of a picture or of its thumbnail. The picture's id and guide are
// checked even when the thumbnail is asked for. A thumbnail that cannot be
// read is made from the picture (decoded as WebP within 100,000,000 pixels,
// fitted within 480 pixels with the Triangle filter, lossy at quality 80),
// stored with the create-new writer and answered; when storing it fails
// (another request stored it first, a read-only library) the bytes are
// answered all the same and the next request tries again. Thumbnails are
// made one at a time per process (each may decode a very large picture); a
// request that waited answers the thumbnail stored meanwhile. Errors: those of
// media_file_path and read_media_file for the picture, and UnsupportedImage
// from decoding or encoding it.
[[nodiscard]] std::expected<std::string, LibraryError> load_guide_image(const Path& library_root,
                                                                        std::string_view guide_id,
                                                                        std::string_view media_id, MediaVariant variant,
                                                                        FileSystem& fs = default_file_system());

}  // namespace pavix::library
