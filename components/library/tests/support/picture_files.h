#pragma once
// Picture fixtures made by the tests themselves: RGBA pictures with a known
// pattern, and PNG and JPEG files built from them (PNG chunk by chunk, so a
// test can also build a file that holds only a header).

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/library/media/picture.h"

namespace pavix::library::testing {

// A picture filled with one colour.
inline RgbaPicture solid_picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                 std::uint8_t b, std::uint8_t a = 255) {
    RgbaPicture picture{.width = width, .height = height, .pixels = {}};
    picture.pixels.reserve(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        picture.pixels.insert(picture.pixels.end(), {r, g, b, a});
    return picture;
}

// A picture whose pixel (x, y) is colour(x, y) as {r, g, b, a}.
template <class Colour>
RgbaPicture painted_picture(std::uint32_t width, std::uint32_t height, Colour colour) {
    RgbaPicture picture{.width = width, .height = height, .pixels = {}};
    picture.pixels.resize(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> rgba = colour(x, y);
            std::copy(rgba.begin(), rgba.end(), picture.pixels.begin() + (std::ptrdiff_t{y} * width + x) * 4);
        }
    }
    return picture;
}

// A picture whose every pixel differs from its neighbours: a fixture in which
// a moved, lost or blended pixel shows.
inline RgbaPicture pattern_picture(std::uint32_t width, std::uint32_t height) {
    return painted_picture(width, height, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 7 + y * 3),
                                           static_cast<std::uint8_t>(x * 13 ^ y * 5),
                                           static_cast<std::uint8_t>((x + y) * 11), 255};
    });
}

// A smooth picture, cheap to encode: for the tests that need large sizes.
inline RgbaPicture gradient_picture(std::uint32_t width, std::uint32_t height) {
    return painted_picture(width, height, [&](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(std::uint64_t{x} * 255 / width),
                                           static_cast<std::uint8_t>(std::uint64_t{y} * 255 / height), 128, 255};
    });
}

// The bytes of the RGBA pixel at (x, y).
inline std::vector<std::uint8_t> pixel_at(const RgbaPicture& picture, std::uint32_t x, std::uint32_t y) {
    const auto* p = picture.pixels.data() + (std::size_t{y} * picture.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline void append_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

inline void append_chunk(std::string& out, std::string_view type, std::string_view data) {
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body += data;
    out += body;
    append_u32(out, static_cast<std::uint32_t>(
                        ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

inline std::string png_ihdr(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type) {
    std::string data;
    append_u32(data, width);
    append_u32(data, height);
    data += static_cast<char>(bit_depth);
    data += static_cast<char>(colour_type);
    data += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
    return data;
}

inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// A PNG of the signature and the IHDR chunk alone: no pixel data follows.
inline std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    std::string out(kPngSignature);
    append_chunk(out, "IHDR", png_ihdr(width, height, 8, 6));
    return out;
}

// A complete PNG from raw rows (each row's bytes without the filter byte).
// colour_type: 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA.
inline std::string png_file(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type,
                            std::string_view rows) {
    const std::size_t row_size = rows.size() / height;
    std::string filtered;
    for (std::uint32_t y = 0; y < height; ++y) {
        filtered += '\0';
        filtered += rows.substr(y * row_size, row_size);
    }
    uLongf size = ::compressBound(static_cast<uLong>(filtered.size()));
    std::string compressed(size, '\0');
    EXPECT_EQ(::compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
                         reinterpret_cast<const Bytef*>(filtered.data()), static_cast<uLong>(filtered.size())),
              Z_OK);
    compressed.resize(size);
    std::string out(kPngSignature);
    append_chunk(out, "IHDR", png_ihdr(width, height, bit_depth, colour_type));
    append_chunk(out, "IDAT", compressed);
    append_chunk(out, "IEND", "");
    return out;
}

inline std::string png_of(const RgbaPicture& picture) {
    return png_file(picture.width, picture.height, 8, 6,
                    std::string_view(reinterpret_cast<const char*>(picture.pixels.data()), picture.pixels.size()));
}

// A JPEG of `height` rows of four bytes a pixel in `colour_space`, row y
// at pixels + y * width * 4; `configure` sets the encoder up after its
// defaults (quality, colour space, progression).
template <class Configure>
std::string jpeg_file(std::uint32_t width, std::uint32_t height, J_COLOR_SPACE colour_space,
                      const unsigned char* pixels, Configure configure) {
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = width;
    encoder.image_height = height;
    encoder.input_components = 4;
    encoder.in_color_space = colour_space;
    jpeg_set_defaults(&encoder);
    configure(encoder);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        auto* row = const_cast<unsigned char*>(pixels + std::size_t{encoder.next_scanline} * width * 4);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// A JPEG at quality 90 of the picture's colours (alpha dropped): baseline,
// or progressive (several scans).
inline std::string jpeg_of(const RgbaPicture& picture, bool progressive = false) {
    return jpeg_file(picture.width, picture.height, JCS_EXT_RGBA, picture.pixels.data(),
                     [&](jpeg_compress_struct& encoder) {
                         jpeg_set_quality(&encoder, 90, TRUE);
                         if (progressive) jpeg_simple_progression(&encoder);
                     });
}

// Ink amounts of one colour, 0 none to 255 full.
struct Ink {
    std::uint8_t cyan = 0, magenta = 0, yellow = 0, black = 0;
};

// Inks and the colour they leave on white (each of red, green and blue is
// what its ink and the black ink leave of 255).
struct InkSample {
    Ink ink;
    std::array<std::uint8_t, 3> rgb;
};
inline const std::vector<InkSample>& ink_samples() {
    static const std::vector<InkSample> samples = {
        {{0, 0, 0, 0}, {255, 255, 255}},      // no ink
        {{255, 0, 0, 0}, {0, 255, 255}},      // cyan
        {{0, 255, 255, 0}, {255, 0, 0}},      // magenta and yellow: red
        {{0, 0, 0, 128}, {127, 127, 127}},    // half black
        {{64, 128, 0, 32}, {167, 111, 223}},  // some of each
    };
    return samples;
}
inline std::vector<Ink> inks_of(const std::vector<InkSample>& samples) {
    std::vector<Ink> inks;
    for (const InkSample& sample : samples) inks.push_back(sample.ink);
    return inks;
}

// How a four-channel JPEG stores its inks.
enum class InkJpeg {
    adobe_cmyk,  // CMYK inverted (255: no ink), with Adobe's marker, as Adobe's programs write it
    adobe_ycck,  // the same inverted CMYK, its C, M and Y turned into YCC (the marker's transform 2)
    plain_cmyk,  // ink amounts as they are, and no Adobe marker
};

// A JPEG at quality 100 of `inks.size()` blocks of 16 x 16 pixels side by
// side, each block one colour.
inline std::string ink_jpeg_of(const std::vector<Ink>& inks, InkJpeg kind) {
    const std::uint32_t width = static_cast<std::uint32_t>(inks.size()) * 16;
    const bool inverted = kind != InkJpeg::plain_cmyk;
    std::vector<unsigned char> pixels;
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Ink& ink = inks[x / 16];
            for (std::uint8_t amount : {ink.cyan, ink.magenta, ink.yellow, ink.black}) {
                pixels.push_back(static_cast<unsigned char>(inverted ? 255 - amount : amount));
            }
        }
    }
    return jpeg_file(width, 16, JCS_CMYK, pixels.data(), [&](jpeg_compress_struct& encoder) {
        jpeg_set_colorspace(&encoder, kind == InkJpeg::adobe_ycck ? JCS_YCCK : JCS_CMYK);
        encoder.write_Adobe_marker = inverted ? TRUE : FALSE;
        jpeg_set_quality(&encoder, 100, TRUE);
    });
}

}  // namespace pavix::library::testing
