#pragma once
// Pictures in memory, and the two ways a picture gets there or shrinks:
// decoding a PNG, JPEG or WebP file under fixed limits, and fitting a picture
// within a size with our own resamplers.
//
// Every picture the library reads back (stored guide pictures, imported
// pictures, pictures to burn blur into) passes decode_image_limited; every
// picture that must not exceed a size passes resize_to_fit. Stateless; any
// thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pavix/library/library_error.h"

namespace pavix::library {

// The limits every caller of the library uses.
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;
// What a decoder may reserve for one picture, its pixels included.
inline constexpr std::uint64_t kDecoderMemoryLimit = 1'073'741'824;

// Width, height and 8-bit RGBA pixels (red, green, blue, alpha), rows top to
// bottom, each exactly width × 4 bytes, so pixels.size() is width × height × 4.
// The in-memory form of every picture that is decoded, fitted, pixelated or
// encoded.
struct RgbaPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    friend bool operator==(const RgbaPicture&, const RgbaPicture&) = default;
};

// True when the buffer holds exactly width × height × 4 bytes (computed
// without overflow): the promise every operation on pixels relies on.
[[nodiscard]] bool holds_its_pixels(const RgbaPicture& picture) noexcept;

// The format a caller says the bytes are in; nothing here sniffs content.
enum class PictureFormat { Png = 0, Jpeg = 1, WebP = 2 };

// The format told by the first bytes of a file: PNG by its 8-byte signature,
// JPEG by FF D8 FF, WebP by "RIFF" at 0 and "WEBP" at 8. Nothing for any
// other content (any input under 3 bytes included).
[[nodiscard]] std::optional<PictureFormat> sniff_picture_format(std::span<const std::byte> bytes) noexcept;

// Triangle: linear, support 1 pixel (thumbnails). Lanczos3: support 3 pixels
// (everything else).
enum class ResizeFilter { Triangle, Lanczos3 };

// The refusal of a picture above `max_pixels`, exactly as
// decode_image_limited answers it, for callers that treat a picture that is
// too large apart from a damaged one.
[[nodiscard]] LibraryError picture_too_large_error(std::uint64_t max_pixels);

// Decodes `bytes` as `format` into RGBA: grey becomes equal red, green and
// blue, a missing alpha becomes 255, 16-bit samples are scaled to 8 bits.
// Fails with UnsupportedImage and one of these reasons:
//   "the image is damaged ({})"        the decoder refused the header or the
//                                      data (its message in the braces), or
//                                      it would need more than 1 GiB
//   "the image is empty"               the header gives a side of 0
//   "it is larger than {} megapixels"  width × height above max_pixels
//                                      (max_pixels / 1,000,000 in the braces)
// The pixel limit is tested from the header, before any pixel is decoded;
// exactly max_pixels is accepted. For PNG the header is the IHDR chunk: a
// file whose IHDR is too large is refused as such even when what follows it
// is missing or damaged.
[[nodiscard]] std::expected<RgbaPicture, LibraryError> decode_image_limited(std::span<const std::byte> bytes,
                                                                            PictureFormat format,
                                                                            std::uint64_t max_pixels);

// The size `width` × `height` takes when fitted within `max_side`: unchanged
// when the longer side is at most max_side (pictures are never enlarged);
// otherwise the longer side becomes max_side and the shorter one is rounded
// to the nearest pixel, at least 1 (5000 × 2000 in 2560 is 2560 × 1024,
// 3 × 10,000 in 480 is 1 × 480).
struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
[[nodiscard]] PictureSize fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) noexcept;

// What decode_image_limited takes for a picture, told by its header alone:
// the picture's size, and the memory of its RGBA pixels and of the decoder's
// own buffers of the whole picture (a progressive JPEG's coefficients, a
// lossless WebP's pixels, a lossy WebP's alpha). Nothing when the header
// cannot be read or refuses the picture: the decoder then takes no memory
// for pixels.
struct DecodingNeeds {
    PictureSize size;
    std::uint64_t memory = 0;
};
[[nodiscard]] std::optional<DecodingNeeds> decoding_needs(std::span<const std::byte> bytes, PictureFormat format,
                                                          std::uint64_t max_pixels);

// Scales the picture to fitted_size(), or hands it back untouched when that
// is its own size. A separable resampling, horizontal pass first, with the
// filter's kernel widened by the reduction factor, accumulated in 32-bit
// floats and rounded (halves away from zero) and clamped to 0..255 per
// channel. Never fails for a picture whose buffer matches its size; one that
// does not match is handed back unchanged.
[[nodiscard]] RgbaPicture resize_to_fit(RgbaPicture picture, std::uint32_t max_side, ResizeFilter filter);

}  // namespace pavix::library
