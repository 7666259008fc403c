#include "pavix/library/media/picture.h"

#include <gtest/gtest.h>

#include <string>

#include "pavix/base/hash.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/media/webp.h"
#include "support/picture_files.h"

namespace pavix::library {
namespace {

using testing::jpeg_of;
using testing::pattern_picture;
using testing::png_file;
using testing::png_header_only;
using testing::png_of;
using testing::solid_picture;

std::string reason_of(const std::expected<RgbaPicture, LibraryError>& decoded) {
    if (decoded) return "(decoded)";
    EXPECT_EQ(decoded.error().kind(), LibraryError::Kind::UnsupportedImage);
    return std::string(decoded.error().text());
}

TEST(DecodeImage, RefusesTooManyPixelsFromTheHeaderAlone) {
    // Nothing follows the header: a decoder that went on would fail as damaged.
    EXPECT_EQ(reason_of(decode_image_limited(bytes_of(png_header_only(10'001, 10'000)), PictureFormat::Png,
                                             kMaxPicturePixels)),
              "it is larger than 100 megapixels");
    // Exactly the limit passes the size test and only then meets the missing data.
    const std::string at_limit = reason_of(
        decode_image_limited(bytes_of(png_header_only(10'000, 10'000)), PictureFormat::Png, kMaxPicturePixels));
    EXPECT_TRUE(at_limit.starts_with("the image is damaged (")) << at_limit;
    // Other limits are named by their megapixels, rounded down.
    EXPECT_EQ(reason_of(decode_image_limited(bytes_of(png_of(solid_picture(100, 30, 1, 2, 3))), PictureFormat::Png,
                                             2'999'999 / 1000)),
              "it is larger than 0 megapixels");
}

TEST(DecodeImage, SixteenBitGreyPngBecomesOpaqueGreyRgba) {
    // Two pixels: 0x0000 and 0xFFFF, then 0x8080 and 0x1234.
    const std::string rows("\x00\x00\xff\xff\x80\x80\x12\x34", 8);
    auto decoded = decode_image_limited(bytes_of(png_file(2, 2, 16, 0, rows)), PictureFormat::Png, kMaxPicturePixels);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_EQ(decoded->width, 2u);
    ASSERT_EQ(decoded->height, 2u);
    const std::vector<std::uint8_t> expected = {0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255, 18, 18, 18, 255};
    EXPECT_EQ(decoded->pixels, expected);
}

TEST(DecodeImage, DecodesEachFormatToRgba) {
    const RgbaPicture picture = pattern_picture(37, 23);
    auto png = decode_image_limited(bytes_of(png_of(picture)), PictureFormat::Png, kMaxPicturePixels);
    ASSERT_TRUE(png) << png.error().message();
    EXPECT_EQ(*png, picture);

    auto lossless = encode_frame_webp(picture, FrameEncoding::Lossless);
    ASSERT_TRUE(lossless);
    auto webp = decode_image_limited(bytes_of(lossless->bytes), PictureFormat::WebP, kMaxPicturePixels);
    ASSERT_TRUE(webp) << webp.error().message();
    EXPECT_EQ(*webp, picture);

    // JPEG is lossy: a solid colour survives closely, and alpha is 255.
    auto jpeg = decode_image_limited(bytes_of(jpeg_of(solid_picture(40, 30, 200, 100, 50))), PictureFormat::Jpeg,
                                     kMaxPicturePixels);
    ASSERT_TRUE(jpeg) << jpeg.error().message();
    ASSERT_EQ(jpeg->width, 40u);
    ASSERT_EQ(jpeg->height, 30u);
    for (std::size_t i = 0; i < jpeg->pixels.size(); i += 4) {
        ASSERT_NEAR(jpeg->pixels[i], 200, 3);
        ASSERT_NEAR(jpeg->pixels[i + 1], 100, 3);
        ASSERT_NEAR(jpeg->pixels[i + 2], 50, 3);
        ASSERT_EQ(jpeg->pixels[i + 3], 255);
    }
}

TEST(DecodeImage, FourChannelJpegsBecomeTheColoursTheirInksLeave) {
    using testing::InkJpeg;
    const auto& samples = testing::ink_samples();
    for (InkJpeg kind : {InkJpeg::adobe_cmyk, InkJpeg::adobe_ycck, InkJpeg::plain_cmyk}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto decoded = decode_image_limited(bytes_of(testing::ink_jpeg_of(testing::inks_of(samples), kind)),
                                            PictureFormat::Jpeg, kMaxPicturePixels);
        ASSERT_TRUE(decoded) << decoded.error().message();
        ASSERT_EQ(decoded->width, samples.size() * 16);
        ASSERT_EQ(decoded->height, 16u);
        for (std::size_t block = 0; block < samples.size(); ++block) {
            SCOPED_TRACE(block);
            const std::uint8_t* pixel = &decoded->pixels[(8 * decoded->width + block * 16 + 8) * 4];  // its middle
            for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(pixel[channel], samples[block].rgb[channel], 3);
            EXPECT_EQ(pixel[3], 255);
        }
    }
}

TEST(DecodeImage, NamesDamageWithTheDecodersMessage) {
    const std::string png = png_of(solid_picture(4, 4, 1, 2, 3));
    const std::string jpeg = jpeg_of(solid_picture(16, 16, 1, 2, 3));
    struct Case {
        std::string name;
        std::string bytes;
        PictureFormat format;
    };
    const Case cases[] = {
        {"a PNG named WebP", png, PictureFormat::WebP},
        {"a PNG named JPEG", png, PictureFormat::Jpeg},
        {"a JPEG named PNG", jpeg, PictureFormat::Png},
        {"a cut PNG", png.substr(0, png.size() - 20), PictureFormat::Png},
        {"a cut JPEG header", jpeg.substr(0, 40), PictureFormat::Jpeg},
        {"nothing", "", PictureFormat::WebP},
        {"a PNG of width 0", png_header_only(0, 5), PictureFormat::Png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reason = reason_of(decode_image_limited(bytes_of(c.bytes), c.format, kMaxPicturePixels));
        EXPECT_TRUE(reason.starts_with("the image is damaged (") && reason.ends_with(")")) << reason;
        EXPECT_GT(reason.size(), std::string("the image is damaged ()").size()) << reason;
    }
}

TEST(DecodeImage, TellsWhatDecodingTakesFromTheHeaderAlone) {
    const RgbaPicture picture = pattern_picture(40, 24);
    const std::uint64_t rgba = 40 * 24 * 4;
    struct Case {
        std::string name;
        std::string bytes;
        PictureFormat format;
        std::uint64_t memory;
    };
    const Case cases[] = {
        {"PNG", png_of(picture), PictureFormat::Png, rgba},
        {"baseline JPEG", jpeg_of(picture), PictureFormat::Jpeg, rgba},
        {"lossy WebP", webp_encode(picture, 90).value(), PictureFormat::WebP, rgba},
        {"lossy WebP with alpha", webp_encode(solid_picture(40, 24, 1, 2, 3, 128), 90).value(), PictureFormat::WebP,
         rgba + rgba / 4},
        {"lossless WebP", encode_frame_webp(picture, FrameEncoding::Lossless).value().bytes, PictureFormat::WebP,
         2 * rgba},
        // The decoder takes the pixels before it meets the missing data.
        {"a PNG header alone", png_header_only(10'000, 10'000), PictureFormat::Png, 400'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto needs = decoding_needs(bytes_of(c.bytes), c.format, kMaxPicturePixels);
        ASSERT_TRUE(needs);
        EXPECT_EQ(needs->memory, c.memory);
        if (c.memory < 400'000'000) {
            EXPECT_EQ(needs->size, (PictureSize{40, 24}));
        }
    }
    // Several scans are decoded through coefficients held for the whole picture.
    const auto progressive = decoding_needs(bytes_of(jpeg_of(picture, true)), PictureFormat::Jpeg, kMaxPicturePixels);
    ASSERT_TRUE(progressive);
    EXPECT_GT(progressive->memory, rgba);
    // A picture the header refuses, or no header, takes nothing.
    EXPECT_FALSE(decoding_needs(bytes_of(png_header_only(10'001, 10'000)), PictureFormat::Png, kMaxPicturePixels));
    EXPECT_FALSE(decoding_needs(bytes_of(png_of(picture)), PictureFormat::WebP, kMaxPicturePixels));
    EXPECT_FALSE(decoding_needs(bytes_of(std::string("\xff\xd8\xff", 3)), PictureFormat::Jpeg, kMaxPicturePixels));
}

TEST(FitPicture, SizesFollowTheRoundingRule) {
    struct Case {
        std::uint32_t width, height, max_side, fitted_width, fitted_height;
    };
    const Case cases[] = {
        {5000, 2000, 2560, 2560, 1024}, {2000, 5000, 2560, 1024, 2560}, {2560, 1440, 2560, 2560, 1440},
        {3, 10'000, 480, 1, 480},       {3000, 1000, 480, 480, 160},    {1000, 3, 480, 480, 1},
        {400, 300, 480, 400, 300},      {4000, 3000, 2560, 2560, 1920}, {5120, 1440, 2560, 2560, 720},
        {4294967295u, 1, 480, 480, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " in " << c.max_side);
        EXPECT_EQ(fitted_size(c.width, c.height, c.max_side), (PictureSize{c.fitted_width, c.fitted_height}));
    }
}

TEST(FitPicture, ResamplesWithinTheColoursOfTheSource) {
    // A uniform picture stays uniform with both filters; a picture that fits
    // is handed back as it was.
    for (const ResizeFilter filter : {ResizeFilter::Triangle, ResizeFilter::Lanczos3}) {
        const RgbaPicture fitted = resize_to_fit(solid_picture(300, 100, 10, 200, 30, 128), 120, filter);
        ASSERT_EQ(fitted.width, 120u);
        ASSERT_EQ(fitted.height, 40u);
        EXPECT_EQ(fitted, solid_picture(120, 40, 10, 200, 30, 128));
    }
    const RgbaPicture small = pattern_picture(50, 40);
    EXPECT_EQ(resize_to_fit(small, 50, ResizeFilter::Lanczos3), small);
}

TEST(FitPicture, TriangleHalvingAveragesNeighbours) {
    // Halving with the triangle filter widened to 2 source pixels a side:
    // output pixel i sits between source pixels 2i and 2i + 1 and weighs
    // 2i - 1 .. 2i + 2 as 1:3:3:1 (cut at the picture's edge).
    RgbaPicture row{.width = 8, .height = 1, .pixels = {}};
    for (std::uint8_t value : {0, 0, 100, 100, 0, 0, 200, 200})
        row.pixels.insert(row.pixels.end(), {value, value, value, 255});
    const RgbaPicture fitted = resize_to_fit(row, 4, ResizeFilter::Triangle);
    ASSERT_EQ(fitted.width, 4u);
    ASSERT_EQ(fitted.height, 1u);
    // 0: (0·3 + 0·3 + 100·1) / 7 = 14.3;  1: (0 + 300 + 300 + 0) / 8 = 75;
    // 2: (100 + 0 + 0 + 200) / 8 = 37.5;  3: (0 + 600 + 600) / 7 = 171.4.
    const std::vector<std::uint8_t> expected = {14, 14, 14, 255, 75, 75, 75, 255, 38, 38, 38, 255, 171, 171, 171, 255};
    EXPECT_EQ(fitted.pixels, expected);
}

TEST(FitPicture, GivesTheSamePixelsEverywhere) {
    // Fitting must give the same pixels on every machine and in every build:
    // the digests (FNV-1a 64) of fitted pattern pictures, as first written.
    struct Case {
        std::uint32_t width, height;
        ResizeFilter filter;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {131, 77, ResizeFilter::Triangle, 0x816a2b91600deb1c},
        {131, 77, ResizeFilter::Lanczos3, 0xdc697c6be94009e8},
        {77, 131, ResizeFilter::Triangle, 0x54341e355265f06c},
        {77, 131, ResizeFilter::Lanczos3, 0x2609de0ac1ddc189},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " filter " << static_cast<int>(c.filter));
        const RgbaPicture fitted = resize_to_fit(pattern_picture(c.width, c.height), 50, c.filter);
        const std::string_view bytes(reinterpret_cast<const char*>(fitted.pixels.data()), fitted.pixels.size());
        EXPECT_EQ(base::fnv1a64(bytes), c.digest);
    }
}

TEST(FitPicture, LanczosKeepsAHardEdgeSharperThanTriangle) {
    RgbaPicture edge{.width = 64, .height = 1, .pixels = {}};
    for (std::uint32_t x = 0; x < 64; ++x) {
        const std::uint8_t v = x < 32 ? 0 : 255;
        edge.pixels.insert(edge.pixels.end(), {v, v, v, 255});
    }
    const RgbaPicture triangle = resize_to_fit(edge, 32, ResizeFilter::Triangle);
    const RgbaPicture lanczos = resize_to_fit(edge, 32, ResizeFilter::Lanczos3);
    // Right beside the edge Lanczos3 stays closer to the true values, and its
    // overshoot is clamped rather than wrapped.
    EXPECT_LT(lanczos.pixels[15 * 4], triangle.pixels[15 * 4]);
    EXPECT_GT(lanczos.pixels[16 * 4], triangle.pixels[16 * 4]);
    EXPECT_EQ(lanczos.pixels[0], 0);
    EXPECT_EQ(lanczos.pixels[31 * 4], 255);
}

}  // namespace
}  // namespace pavix::library
