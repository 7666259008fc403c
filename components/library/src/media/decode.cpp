#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "media/decoders.h"
#include "pavix/base/try.h"
#include "pavix/library/media/picture.h"

namespace pavix::library {

namespace media_detail {

LibraryError damaged_image(std::string_view why) {
    return LibraryError::unsupported_image(fmt::format("the image is damaged ({})", why));
}

std::optional<LibraryError> check_header_size(std::uint32_t width, std::uint32_t height, std::uint64_t max_pixels) {
    if (width == 0 || height == 0) return LibraryError::unsupported_image("the image is empty");
    const std::uint64_t pixels = std::uint64_t{width} * height;  // at most 2^64 - 2^33 + 1: no overflow
    if (pixels > max_pixels) return picture_too_large_error(max_pixels);
    // Only a caller with a limit far above the library's reaches this: the
    // library's 100,000,000 pixels need 400,000,000 bytes.
    if (pixels > kDecoderMemoryLimit / 4) return damaged_image("it needs more memory than a picture may use");
    return std::nullopt;
}

RgbaPicture blank_picture(std::uint32_t width, std::uint32_t height) {
    RgbaPicture picture;
    resize_picture(picture, width, height);
    return picture;
}

void resize_picture(RgbaPicture& picture, std::uint32_t width, std::uint32_t height) {
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t{width} * height * 4);
}

}  // namespace media_detail

LibraryError picture_too_large_error(std::uint64_t max_pixels) {
    return LibraryError::unsupported_image(fmt::format("it is larger than {} megapixels", max_pixels / 1'000'000));
}

namespace {

bool starts_with(std::span<const std::byte> bytes, std::size_t offset, std::string_view signature) {
    if (bytes.size() < offset + signature.size()) return false;
    return std::equal(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char expected, std::byte actual) { return static_cast<std::byte>(expected) == actual; });
}

}  // namespace

std::optional<PictureFormat> sniff_picture_format(std::span<const std::byte> bytes) noexcept {
    if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
    if (starts_with(bytes, 0, "\xff\xd8\xff")) return PictureFormat::Jpeg;
    if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return PictureFormat::WebP;
    return std::nullopt;
}

bool holds_its_pixels(const RgbaPicture& picture) noexcept {
    std::size_t bytes = 0;
    return !__builtin_mul_overflow(std::size_t{picture.width}, std::size_t{picture.height}, &bytes) &&
           !__builtin_mul_overflow(bytes, std::size_t{4}, &bytes) && picture.pixels.size() == bytes;
}

std::expected<RgbaPicture, LibraryError> decode_image_limited(std::span<const std::byte> bytes, PictureFormat format,
                                                              std::uint64_t max_pixels) {
    switch (format) {
        case PictureFormat::Png:
            return media_detail::decode_png(bytes, max_pixels);
        case PictureFormat::Jpeg:
            return media_detail::decode_jpeg(bytes, max_pixels);
        case PictureFormat::WebP: {
            RgbaPicture picture;
            PAVIX_TRY(media_detail::decode_webp(bytes, max_pixels, picture));
            return picture;
        }
    }
    return std::unexpected(media_detail::damaged_image("unknown format"));
}

std::optional<DecodingNeeds> decoding_needs(std::span<const std::byte> bytes, PictureFormat format,
                                            std::uint64_t max_pixels) {
    std::optional<media_detail::DecodingShape> shape;
    switch (format) {
        case PictureFormat::Png:
            shape = media_detail::png_shape(bytes);
            break;
        case PictureFormat::Jpeg:
            shape = media_detail::jpeg_shape(bytes);
            break;
        case PictureFormat::WebP:
            shape = media_detail::webp_shape(bytes);
            break;
    }
    if (!shape || media_detail::check_header_size(shape->width, shape->height, max_pixels)) return std::nullopt;
    return DecodingNeeds{.size = {shape->width, shape->height},
                         .memory = std::uint64_t{shape->width} * shape->height * 4 + shape->own_buffers};
}

}  // namespace pavix::library
