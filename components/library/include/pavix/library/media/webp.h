#pragma once
// Encoding pictures to WebP with libwebp: every picture the library stores is
// made here. Recorded screenshots are stored losslessly at their own size, or
// fitted within 2,560 pixels and encoded lossy at quality 90; imported
// pictures and pictures with burned-in blur are lossy at quality 90,
// thumbnails lossy at quality 80.
//
// One picture per call, on the caller's thread; no encoder state is shared.

#include <cstdint>
#include <expected>
#include <string>

#include "pavix/library/library_error.h"
#include "pavix/library/media/picture.h"

namespace pavix::library {

// The longer side of every lossy-stored and imported picture, and of a thumbnail.
inline constexpr std::uint32_t kStoredPictureSide = 2560;
inline constexpr std::uint32_t kThumbnailSide = 480;
inline constexpr float kStoredPictureQuality = 90.0f;
inline constexpr float kThumbnailQuality = 80.0f;

// A complete WebP file in memory ("RIFF" … "WEBP" …) and the size of the
// picture it holds.
struct EncodedPicture {
    std::string bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

enum class FrameEncoding {
    Lossless,  // every pixel at the captured size
    Lossy,     // fitted within kStoredPictureSide (Lanczos3), quality 90
};

// A recorded screenshot as it is stored. A frame with a side of 0 fails with
// UnsupportedImage "it is empty"; encoder failures as for webp_encode.
[[nodiscard]] std::expected<EncodedPicture, LibraryError> encode_frame_webp(RgbaPicture frame, FrameEncoding encoding);

// Lossy WebP at `quality` (0 to 100) at the picture's own size. Every
// failure is UnsupportedImage "it could not be converted ({})" with the name
// of libwebp's error ("VP8_ENC_ERROR_BAD_DIMENSION" for a side above 16,383
// pixels, "VP8_ENC_ERROR_INVALID_CONFIGURATION" for a quality out of range,
// …), or with a description when the pixel buffer does not hold exactly
// width × height × 4 bytes (tested before libwebp sees it).
[[nodiscard]] std::expected<std::string, LibraryError> webp_encode(const RgbaPicture& picture, float quality);

}  // namespace pavix::library
