#include <fmt/format.h>
#include <webp/encode.h>

#include "pavix/base/try.h"
#include "pavix/library/media/webp.h"

namespace pavix::library {

namespace {

const char* error_name(WebPEncodingError error) {
    switch (error) {
        case VP8_ENC_OK:
            return "VP8_ENC_OK";
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
            return "VP8_ENC_ERROR_OUT_OF_MEMORY";
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
            return "VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY";
        case VP8_ENC_ERROR_NULL_PARAMETER:
            return "VP8_ENC_ERROR_NULL_PARAMETER";
        case VP8_ENC_ERROR_INVALID_CONFIGURATION:
            return "VP8_ENC_ERROR_INVALID_CONFIGURATION";
        case VP8_ENC_ERROR_BAD_DIMENSION:
            return "VP8_ENC_ERROR_BAD_DIMENSION";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
            return "VP8_ENC_ERROR_PARTITION0_OVERFLOW";
        case VP8_ENC_ERROR_PARTITION_OVERFLOW:
            return "VP8_ENC_ERROR_PARTITION_OVERFLOW";
        case VP8_ENC_ERROR_BAD_WRITE:
            return "VP8_ENC_ERROR_BAD_WRITE";
        case VP8_ENC_ERROR_FILE_TOO_BIG:
            return "VP8_ENC_ERROR_FILE_TOO_BIG";
        case VP8_ENC_ERROR_USER_ABORT:
            return "VP8_ENC_ERROR_USER_ABORT";
        case VP8_ENC_ERROR_LAST:
            break;
    }
    return "VP8_ENC_ERROR_LAST";
}

LibraryError conversion_failed(std::string_view why) {
    return LibraryError::unsupported_image(fmt::format("it could not be converted ({})", why));
}

// With valid sides, a failure that names no reason can only be memory.
LibraryError conversion_failed(WebPEncodingError error) {
    return conversion_failed(error_name(error == VP8_ENC_OK ? VP8_ENC_ERROR_OUT_OF_MEMORY : error));
}

// The default preset at quality 75, as libwebp's own tools start.
std::expected<WebPConfig, LibraryError> default_config() {
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f)) {
        return std::unexpected(conversion_failed(VP8_ENC_ERROR_INVALID_CONFIGURATION));
    }
    return config;
}

std::expected<std::string, LibraryError> encode(const RgbaPicture& picture, const WebPConfig& config) {
    // libwebp reads width × height × 4 bytes from the pointer it is given;
    // a shorter buffer would be read past its end.
    if (!holds_its_pixels(picture)) {
        return std::unexpected(conversion_failed(fmt::format("the picture has {} bytes of pixels for {} × {} pixels",
                                                             picture.pixels.size(), picture.width, picture.height)));
    }
    // libwebp refuses such sides itself, but only after importing the
    // pixels (or, for a side of 0, without naming the reason), and its
    // sizes are ints.
    if (picture.width == 0 || picture.height == 0 || picture.width > WEBP_MAX_DIMENSION ||
        picture.height > WEBP_MAX_DIMENSION) {
        return std::unexpected(conversion_failed(VP8_ENC_ERROR_BAD_DIMENSION));
    }

    WebPPicture frame;
    if (!WebPPictureInit(&frame)) return std::unexpected(conversion_failed(VP8_ENC_ERROR_INVALID_CONFIGURATION));
    struct FreePicture {
        WebPPicture& frame;
        ~FreePicture() { WebPPictureFree(&frame); }
    } free_picture{frame};
    frame.use_argb = 1;
    frame.width = static_cast<int>(picture.width);
    frame.height = static_cast<int>(picture.height);
    if (!WebPPictureImportRGBA(&frame, picture.pixels.data(), static_cast<int>(picture.width * 4))) {
        return std::unexpected(conversion_failed(frame.error_code));
    }
    if (!WebPValidateConfig(&config)) return std::unexpected(conversion_failed(VP8_ENC_ERROR_INVALID_CONFIGURATION));

    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    struct ClearWriter {
        WebPMemoryWriter& writer;
        ~ClearWriter() { WebPMemoryWriterClear(&writer); }
    } clear_writer{writer};
    frame.writer = WebPMemoryWrite;
    frame.custom_ptr = &writer;
    if (!WebPEncode(&config, &frame)) return std::unexpected(conversion_failed(frame.error_code));
    return std::string(reinterpret_cast<const char*>(writer.mem), writer.size);
}

}  // namespace

std::expected<std::string, LibraryError> webp_encode(const RgbaPicture& picture, float quality) {
    WebPConfig config = PAVIX_TRY(default_config());
    config.lossless = 0;
    config.alpha_compression = 1;
    config.quality = quality;
    return encode(picture, config);
}

std::expected<EncodedPicture, LibraryError> encode_frame_webp(RgbaPicture frame, FrameEncoding encoding) {
    if (frame.width == 0 || frame.height == 0) return std::unexpected(LibraryError::unsupported_image("it is empty"));
    if (encoding == FrameEncoding::Lossless) {
        WebPConfig config = PAVIX_TRY(default_config());
        config.lossless = 1;
        config.quality = 75.0f;  // in lossless mode: the effort
        config.alpha_compression = 0;
        std::string bytes = PAVIX_TRY(encode(frame, config));
        return EncodedPicture{.bytes = std::move(bytes), .width = frame.width, .height = frame.height};
    }
    RgbaPicture fitted = resize_to_fit(std::move(frame), kStoredPictureSide, ResizeFilter::Lanczos3);
    std::string bytes = PAVIX_TRY(webp_encode(fitted, kStoredPictureQuality));
    return EncodedPicture{.bytes = std::move(bytes), .width = fitted.width, .height = fitted.height};
}

}  // namespace pavix::library
