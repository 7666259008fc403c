// WebP through libwebp's advanced decoding API, straight into our buffer.
// It reads only the headers and the image's own chunks: ICCP, EXIF, XMP and
// unknown chunks are stepped over in place, never copied.

#include <webp/decode.h>

#include "media/decoders.h"

namespace pavix::library::media_detail {

namespace {

const char* status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK:
            return "no error";
        case VP8_STATUS_OUT_OF_MEMORY:
            return "WebP: out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "WebP: invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "WebP: invalid bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "WebP: unsupported feature";
        case VP8_STATUS_SUSPENDED:
            return "WebP: decoding suspended";
        case VP8_STATUS_USER_ABORT:
            return "WebP: decoding aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "WebP: the file ends too early";
    }
    return "WebP: unknown error";
}

}  // namespace

std::optional<DecodingShape> webp_shape(std::span<const std::byte> bytes) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features) !=
            VP8_STATUS_OK ||
        features.width <= 0 || features.height <= 0)
        return std::nullopt;
    const auto width = static_cast<std::uint32_t>(features.width);
    const auto height = static_cast<std::uint32_t>(features.height);
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // A lossless picture is decoded whole into 32-bit pixels first; a lossy
    // one's alpha whole into a plane of its own.
    const std::uint64_t own = features.format == 2 ? pixels * 4 : features.has_alpha ? pixels : 0;
    return DecodingShape{width, height, own};
}

std::expected<void, LibraryError> decode_webp(std::span<const std::byte> bytes, std::uint64_t max_pixels,
                                              RgbaPicture& picture) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features{};
    if (const VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &features); status != VP8_STATUS_OK) {
        return std::unexpected(damaged_image(status_text(status)));
    }
    if (features.width < 0 || features.height < 0)
        return std::unexpected(damaged_image(status_text(VP8_STATUS_BITSTREAM_ERROR)));
    const auto width = static_cast<std::uint32_t>(features.width);
    const auto height = static_cast<std::uint32_t>(features.height);
    if (auto refused = check_header_size(width, height, max_pixels)) return std::unexpected(*refused);

    resize_picture(picture, width, height);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return std::unexpected(damaged_image("WebP: library version mismatch"));
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(width * 4);  // at most 16,383 × 4
    config.output.u.RGBA.size = picture.pixels.size();
    const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return std::unexpected(damaged_image(status_text(status)));
    return {};
}

}  // namespace pavix::library::media_detail
