#include "pavix/library/media/webp.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <string>

#include "pavix/library/fs/file_system.h"
#include "support/picture_files.h"

namespace pavix::library {
namespace {

using testing::pattern_picture;
using testing::solid_picture;

// The RIFF container, then what libwebp says the file holds.
WebPBitstreamFeatures features_of(const std::string& bytes) {
    EXPECT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WEBP");
    WebPBitstreamFeatures features{};
    EXPECT_EQ(WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features),
              VP8_STATUS_OK);
    return features;
}

constexpr int kLossy = 1;
constexpr int kLossless = 2;

TEST(EncodeFrame, LosslessKeepsEveryPixelAndLossyFitsWithin2560) {
    struct Case {
        std::uint32_t width, height;
        FrameEncoding encoding;
        std::uint32_t stored_width, stored_height;
        int format;
    };
    const Case cases[] = {
        {64, 36, FrameEncoding::Lossless, 64, 36, kLossless},
        {64, 36, FrameEncoding::Lossy, 64, 36, kLossy},
        {5120, 16, FrameEncoding::Lossy, 2560, 8, kLossy},
        {2600, 8, FrameEncoding::Lossless, 2600, 8, kLossless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << " lossless " << (c.encoding == FrameEncoding::Lossless));
        const RgbaPicture frame = testing::gradient_picture(c.width, c.height);
        auto encoded = encode_frame_webp(frame, c.encoding);
        ASSERT_TRUE(encoded) << encoded.error().message();
        EXPECT_EQ(encoded->width, c.stored_width);
        EXPECT_EQ(encoded->height, c.stored_height);
        const WebPBitstreamFeatures features = features_of(encoded->bytes);
        EXPECT_EQ(features.width, static_cast<int>(c.stored_width));
        EXPECT_EQ(features.height, static_cast<int>(c.stored_height));
        EXPECT_EQ(features.format, c.format);
        if (c.encoding == FrameEncoding::Lossless) {
            auto decoded = decode_image_limited(bytes_of(encoded->bytes), PictureFormat::WebP, kMaxPicturePixels);
            ASSERT_TRUE(decoded);
            EXPECT_TRUE(*decoded == frame);
        }
    }
}

TEST(EncodeFrame, AnEmptyFrameIsRefusedEitherWay) {
    for (const FrameEncoding encoding : {FrameEncoding::Lossless, FrameEncoding::Lossy}) {
        for (const auto& [width, height] : {std::pair{0u, 10u}, std::pair{10u, 0u}}) {
            auto encoded = encode_frame_webp(RgbaPicture{.width = width, .height = height, .pixels = {}}, encoding);
            ASSERT_FALSE(encoded);
            EXPECT_EQ(encoded.error().message(), "This image can't be used: it is empty");
        }
    }
}

TEST(WebpEncode, LossyKeepsAlphaAndQualityShowsInSize) {
    RgbaPicture picture = pattern_picture(300, 200);
    for (std::size_t i = 3; i < picture.pixels.size(); i += 8) picture.pixels[i] = 0;  // every other pixel clear
    auto at_90 = webp_encode(picture, 90.0f);
    auto at_20 = webp_encode(picture, 20.0f);
    ASSERT_TRUE(at_90) << at_90.error().message();
    ASSERT_TRUE(at_20) << at_20.error().message();
    const WebPBitstreamFeatures features = features_of(*at_90);
    EXPECT_EQ(features.format, kLossy);
    EXPECT_TRUE(features.has_alpha);
    EXPECT_LT(at_20->size(), at_90->size());
    auto decoded = decode_image_limited(bytes_of(*at_90), PictureFormat::WebP, kMaxPicturePixels);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels[3], 0);  // alpha is compressed losslessly
    EXPECT_EQ(decoded->pixels[7], 255);
}

TEST(WebpEncode, FailuresCarryLibwebpsErrorName) {
    struct Case {
        std::string name;
        RgbaPicture picture;
        float quality;
        std::string reason;
    };
    const Case cases[] = {
        {"quality above 100", solid_picture(8, 8, 1, 2, 3), 101.0f,
         "it could not be converted (VP8_ENC_ERROR_INVALID_CONFIGURATION)"},
        {"negative quality", solid_picture(8, 8, 1, 2, 3), -1.0f,
         "it could not be converted (VP8_ENC_ERROR_INVALID_CONFIGURATION)"},
        {"wider than WebP allows", solid_picture(16'384, 1, 1, 2, 3), 90.0f,
         "it could not be converted (VP8_ENC_ERROR_BAD_DIMENSION)"},
        {"no pixels at all", RgbaPicture{}, 90.0f, "it could not be converted (VP8_ENC_ERROR_BAD_DIMENSION)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = webp_encode(c.picture, c.quality);
        ASSERT_FALSE(encoded);
        EXPECT_EQ(encoded.error().kind(), LibraryError::Kind::UnsupportedImage);
        EXPECT_EQ(encoded.error().text(), c.reason);
    }
}

TEST(WebpEncode, RefusesAPixelBufferThatDoesNotMatchTheSize) {
    // libwebp would read width × height × 4 bytes from it, past a short
    // buffer's end.
    for (const std::size_t size : {std::size_t{0}, std::size_t{10 * 10 * 4 - 1}, std::size_t{10 * 10 * 4 + 4}}) {
        SCOPED_TRACE(size);
        const RgbaPicture picture{.width = 10, .height = 10, .pixels = std::vector<std::uint8_t>(size, 7)};
        auto lossy = webp_encode(picture, 90.0f);
        ASSERT_FALSE(lossy);
        EXPECT_EQ(lossy.error().text(), fmt::format("it could not be converted (the picture has {} bytes of pixels "
                                                    "for 10 × 10 pixels)",
                                                    size));
        auto lossless = encode_frame_webp(picture, FrameEncoding::Lossless);
        ASSERT_FALSE(lossless);
        EXPECT_EQ(lossless.error().text(), lossy.error().text());
    }
}

}  // namespace
}  // namespace pavix::library
