// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp from its
// error manager, so every call into it happens in one of the small stage
// functions below, which hold no C++ objects of their own.

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>

#include "media/decoders.h"

namespace pavix::library::media_detail {

namespace {

struct JpegJob {
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

JpegJob* job_of(j_common_ptr decoder) { return static_cast<JpegJob*>(decoder->client_data); }

[[noreturn]] void on_jpeg_error(j_common_ptr decoder) {
    JpegJob* job = job_of(decoder);
    (*decoder->err->format_message)(decoder, job->message);
    std::longjmp(job->jump, 1);
}

// Warnings (a few bytes of corrupt data, say) are not errors, and nothing
// may be printed to standard error.
void on_jpeg_message(j_common_ptr, int) {}

// Each stage answers true, or false with job->message set.
bool read_header(JpegJob* job, const unsigned char* data, unsigned long size) {
    if (setjmp(job->jump)) return false;
    jpeg_create_decompress(&job->decoder);
    job->decoder.client_data = job;
    job->decoder.mem->max_memory_to_use = static_cast<long>(kDecoderMemoryLimit);
    jpeg_mem_src(&job->decoder, data, size);
    // No jpeg_save_markers: APPn and COM markers are skipped in place (of
    // APP0 and APP14 only the few bytes of JFIF and Adobe colour data are
    // read), so their contents cost no memory however many there are.
    jpeg_read_header(&job->decoder, TRUE);
    return true;
}

// Four-channel pictures (CMYK, and YCCK, which the decoder turns into CMYK)
// cannot come out as RGBA; they come out as CMYK, four bytes a pixel like
// RGBA, and are turned into RGBA in place by cmyk_to_rgba.
bool is_four_channel(const jpeg_decompress_struct& decoder) noexcept {
    return decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
}

bool read_rows(JpegJob* job, unsigned char* pixels) {
    if (setjmp(job->jump)) return false;
    // Grey, YCbCr and RGB all convert to RGBA.
    job->decoder.out_color_space = is_four_channel(job->decoder) ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&job->decoder);
    if (job->decoder.output_components != 4 || job->decoder.output_width != job->decoder.image_width ||
        job->decoder.output_height != job->decoder.image_height) {
        std::snprintf(job->message, sizeof job->message, "unexpected pixel layout");
        return false;
    }
    const std::size_t stride = std::size_t{job->decoder.output_width} * 4;
    while (job->decoder.output_scanline < job->decoder.output_height) {
        unsigned char* row = pixels + std::size_t{job->decoder.output_scanline} * stride;
        jpeg_read_scanlines(&job->decoder, &row, 1);
    }
    return true;
}

// a × b / 255, rounded to the nearest.
unsigned char scaled(unsigned a, unsigned b) noexcept { return static_cast<unsigned char>((a * b + 127) / 255); }

// CMYK to RGB without colour management: each colour is what its ink and
// the black ink leave of the white. Adobe's programs write CMYK and YCCK
// inverted (255 is no ink), and mark such files with their APP14 marker,
// whose transform tells CMYK (0) from YCCK (2); the decoder reads that
// marker. A file without it holds ink amounts as they are (255 is full ink).
void cmyk_to_rgba(unsigned char* pixels, std::size_t count, bool adobe_inverted) noexcept {
    for (unsigned char* pixel = pixels; pixel != pixels + count * 4; pixel += 4) {
        unsigned white[4];
        for (int i = 0; i < 4; ++i) white[i] = adobe_inverted ? pixel[i] : 255u - pixel[i];
        for (int i = 0; i < 3; ++i) pixel[i] = scaled(white[i], white[3]);
        pixel[3] = 255;
    }
}

// A job's error manager set up, and its decoder destroyed with it.
struct StartedJob {
    explicit StartedJob(JpegJob& job) : job(job) {
        job.decoder.err = jpeg_std_error(&job.errors);
        job.errors.error_exit = on_jpeg_error;
        job.errors.emit_message = on_jpeg_message;
        job.decoder.client_data = &job;
    }
    ~StartedJob() { jpeg_destroy_decompress(&job.decoder); }
    StartedJob(const StartedJob&) = delete;
    StartedJob& operator=(const StartedJob&) = delete;
    JpegJob& job;
};

}  // namespace

std::optional<DecodingShape> jpeg_shape(std::span<const std::byte> bytes) {
    JpegJob job;
    const StartedJob started(job);
    if (!read_header(&job, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size())))
        return std::nullopt;
    // A picture of several scans is decoded through its DCT coefficients,
    // all of them held at once; one scan is decoded a row of blocks at a time.
    std::uint64_t coefficients = 0;
    if (jpeg_has_multiple_scans(&job.decoder)) {
        for (int c = 0; c < job.decoder.num_components; ++c) {
            const jpeg_component_info& component = job.decoder.comp_info[c];
            coefficients +=
                std::uint64_t{component.width_in_blocks} * component.height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
        }
    }
    return DecodingShape{job.decoder.image_width, job.decoder.image_height, coefficients};
}

std::expected<RgbaPicture, LibraryError> decode_jpeg(std::span<const std::byte> bytes, std::uint64_t max_pixels) {
    // libjpeg takes the length as an unsigned long, which holds every size here.
    JpegJob job;
    const StartedJob started(job);

    if (!read_header(&job, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()))) {
        return std::unexpected(damaged_image(job.message));
    }
    const std::uint32_t width = job.decoder.image_width;
    const std::uint32_t height = job.decoder.image_height;
    if (auto refused = check_header_size(width, height, max_pixels)) return std::unexpected(*refused);

    RgbaPicture picture = blank_picture(width, height);
    if (!read_rows(&job, picture.pixels.data())) return std::unexpected(damaged_image(job.message));
    if (is_four_channel(job.decoder)) {
        cmyk_to_rgba(picture.pixels.data(), std::size_t{width} * height, job.decoder.saw_Adobe_marker != FALSE);
    }
    return picture;
}

}  // namespace pavix::library::media_detail
