#pragma once
// The three decoders behind decode_image_limited, and the checks and error
// texts they share. Each decoder reads the header, calls check_header_size
// before it decodes a single pixel, and answers 8-bit RGBA.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "pavix/library/library_error.h"
#include "pavix/library/media/picture.h"

namespace pavix::library::media_detail {

// UnsupportedImage "the image is damaged ({why})".
[[nodiscard]] LibraryError damaged_image(std::string_view why);

// The header checks, in order: a side of 0 ("the image is empty"), more than
// max_pixels ("it is larger than {} megapixels"), and RGBA pixels that would
// not fit the decoder's memory limit ("the image is damaged (…)").
[[nodiscard]] std::optional<LibraryError> check_header_size(std::uint32_t width, std::uint32_t height,
                                                            std::uint64_t max_pixels);

// A picture of the given size with its pixels allocated (contents unset).
[[nodiscard]] RgbaPicture blank_picture(std::uint32_t width, std::uint32_t height);
// Gives `picture` the given size, keeping the memory it holds (contents unset).
void resize_picture(RgbaPicture& picture, std::uint32_t width, std::uint32_t height);

// What decoding takes beside the RGBA pixels, from the header alone: the
// picture's size and the bytes of the decoder's own whole-picture buffers;
// nothing when the header cannot be read.
struct DecodingShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t own_buffers = 0;
};
[[nodiscard]] std::optional<DecodingShape> png_shape(std::span<const std::byte> bytes);
[[nodiscard]] std::optional<DecodingShape> jpeg_shape(std::span<const std::byte> bytes);
[[nodiscard]] std::optional<DecodingShape> webp_shape(std::span<const std::byte> bytes);

[[nodiscard]] std::expected<RgbaPicture, LibraryError> decode_png(std::span<const std::byte> bytes,
                                                                  std::uint64_t max_pixels);
[[nodiscard]] std::expected<RgbaPicture, LibraryError> decode_jpeg(std::span<const std::byte> bytes,
                                                                   std::uint64_t max_pixels);
// Into `picture`, which it gives the picture's size.
[[nodiscard]] std::expected<void, LibraryError> decode_webp(std::span<const std::byte> bytes, std::uint64_t max_pixels,
                                                            RgbaPicture& picture);

}  // namespace pavix::library::media_detail
