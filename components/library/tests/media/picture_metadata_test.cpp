// Metadata that nothing reads must cost a decoder next to nothing: each file
// here carries megabytes of text, profiles and unknown chunks or markers
// (in a PNG, compressed chunks that inflate to far more) around a small
// picture. Decoding it must stay within a small memory bound and give the
// same pixels as the file without them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/webp.h"
#include "support/peak_memory.h"
#include "support/picture_files.h"

namespace pavix::library {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::append_chunk;
using testing::append_u32;
using testing::kPngSignature;
using testing::pattern_picture;

// What the metadata may add to the peak memory of decoding: far below the
// megabytes each file carries. Both peaks include the code and bookkeeping a
// child process pages in (a megabyte or two under the sanitizers), which the
// difference leaves out.
constexpr std::uint64_t kMetadataMemoryBound = 1024 * 1024;

// `size` bytes of `fill` as one zlib stream, about a thousandth of the size.
std::string deflated_run(std::size_t size, char fill) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    std::string input(64 * 1024, fill);
    std::string out;
    char buffer[16 * 1024];
    for (std::size_t left = size;;) {
        const std::size_t now = std::min(left, input.size());
        left -= now;
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(now);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH) {
            EXPECT_EQ(status, Z_STREAM_END);
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

// The hostile file decodes to the pixels of the plain one, at a peak at
// most the bound above the plain one's.
void expect_metadata_costs_nothing(const std::string& plain, const std::string& hostile, PictureFormat format) {
    SCOPED_TRACE(::testing::Message() << "a file of " << hostile.size() << " bytes");
    const auto peak_of = [format](const std::string& bytes) {
        return testing::peak_memory_growth_of(
            [&] { (void)decode_image_limited(bytes_of(bytes), format, kMaxPicturePixels); });
    };
    const auto expected = decode_image_limited(bytes_of(plain), format, kMaxPicturePixels);
    ASSERT_TRUE(expected) << expected.error().message();
    const auto plain_peak = peak_of(plain);
    const auto hostile_peak = peak_of(hostile);
    ASSERT_TRUE(plain_peak && hostile_peak);
    EXPECT_LT(*hostile_peak, *plain_peak + kMetadataMemoryBound) << "the plain file's peak: " << *plain_peak;

    const auto decoded = decode_image_limited(bytes_of(hostile), format, kMaxPicturePixels);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(*decoded, *expected);
}

TEST(DecodeImageMetadata, PngTextProfileAndUnknownChunksAreSkipped) {
    const std::string plain = testing::png_of(pattern_picture(16, 16));
    // Between IHDR and IDAT: a gamma that would darken every pixel were it
    // applied, an ICC profile, 24 zTXt and compressed iTXt chunks that each
    // inflate to 6 MiB (within libpng's default chunk limit, so only skipping
    // them keeps them out of memory), a plain tEXt and an unknown chunk.
    constexpr std::size_t kInflated = 6 * 1024 * 1024;
    std::string chunks;
    std::string gamma;
    append_u32(gamma, 10'000);  // 0.1
    append_chunk(chunks, "gAMA", gamma);
    append_chunk(chunks, "iCCP", "profile\0\0"s + deflated_run(64 * 1024, 'p'));
    const std::string text = deflated_run(kInflated, 'z');
    for (int i = 0; i < 12; ++i) {
        append_chunk(chunks, "zTXt", "Comment\0\0"s + text);
        append_chunk(chunks, "iTXt", "XML:com.adobe.xmp\0\x01\0en\0\0"s + text);
    }
    append_chunk(chunks, "tEXt", "Title\0"s + std::string(512 * 1024, 't'));
    append_chunk(chunks, "prVt", std::string(512 * 1024, 'u'));
    // The signature, then IHDR: length, type, 13 bytes of data and CRC.
    const std::size_t end_of_ihdr = kPngSignature.size() + 4 + 4 + 13 + 4;
    const std::string hostile = plain.substr(0, end_of_ihdr) + chunks + plain.substr(end_of_ihdr);
    expect_metadata_costs_nothing(plain, hostile, PictureFormat::Png);
}

TEST(DecodeImageMetadata, JpegApplicationAndCommentMarkersAreSkipped) {
    const std::string plain = testing::jpeg_of(pattern_picture(16, 16));
    // Right after the start of image: 64 markers of the largest size, Exif,
    // ICC profiles, other application data and comments (APP0 and APP14 are
    // left out: libjpeg reads their first bytes as JFIF and Adobe colour data).
    std::string markers;
    constexpr std::size_t kLargest = 65'533;
    const std::pair<std::uint8_t, std::string_view> kinds[] = {
        {0xe1, "Exif\0\0"sv}, {0xe2, "ICC_PROFILE"}, {0xed, "Photoshop 3.0"}, {0xfe, "comment"}};
    for (int i = 0; i < 16; ++i) {
        for (const auto& [code, prefix] : kinds) {
            markers += '\xff';
            markers += static_cast<char>(code);
            markers += static_cast<char>((kLargest + 2) >> 8);
            markers += static_cast<char>((kLargest + 2) & 0xff);
            markers += prefix;
            markers += std::string(kLargest - prefix.size(), 'm');
        }
    }
    const std::string hostile = plain.substr(0, 2) + markers + plain.substr(2);
    expect_metadata_costs_nothing(plain, hostile, PictureFormat::Jpeg);
}

TEST(DecodeImageMetadata, WebPProfileExifAndXmpChunksAreSkipped) {
    auto encoded = encode_frame_webp(pattern_picture(16, 16), FrameEncoding::Lossless);
    ASSERT_TRUE(encoded) << encoded.error().message();
    const std::string& plain = encoded->bytes;
    // The simple file's one chunk ("VP8L") after the 12 bytes of "RIFF",
    // size and "WEBP".
    ASSERT_EQ(plain.substr(12, 4), "VP8L");
    const std::string image_chunk = plain.substr(12);

    const auto little_endian = [](std::size_t value) {
        std::string out;
        for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xff);
        return out;
    };
    const auto riff_chunk = [&](std::string_view type, const std::string& data) {
        std::string out = std::string(type) + little_endian(data.size()) + data;
        if (data.size() % 2 != 0) out += '\0';
        return out;
    };
    // The extended header: ICC profile, Exif and XMP flags, canvas 16 × 16
    // (each side stored less one, in 24 bits).
    const std::string extended_header = "\x2c\0\0\0\x0f\0\0\x0f\0\0"s;
    std::string body = "WEBP";
    body += riff_chunk("VP8X", extended_header);
    body += riff_chunk("ICCP", std::string(1024 * 1024, 'c'));
    body += riff_chunk("PVX1", std::string(512 * 1024, 'u'));
    body += image_chunk;
    body += riff_chunk("EXIF", std::string(1024 * 1024 + 512 * 1024, 'e'));
    body += riff_chunk("XMP ", std::string(1024 * 1024 + 512 * 1024, 'x'));
    const std::string hostile = "RIFF" + little_endian(body.size()) + body;
    expect_metadata_costs_nothing(plain, hostile, PictureFormat::WebP);
}

}  // namespace
}  // namespace pavix::library
