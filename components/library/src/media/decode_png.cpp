// PNG through libpng's sequential reader. libpng reports errors by longjmp,
// so every call into it happens in one of the small stage functions below,
// which hold no C++ objects of their own: a longjmp then skips no
// destructor. The caller owns the reader and the pixels.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "media/decoders.h"

namespace pavix::library::media_detail {

namespace {

// The offset just past the IHDR chunk: the signature (8 bytes), the chunk's
// length and type (8), its 13 bytes of data and its CRC (4). IHDR must come
// first, so once libpng asks for a byte at this offset it has accepted IHDR.
constexpr std::size_t kEndOfIhdr = 33;

struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const png_byte* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    bool past_ihdr = false;
    char message[256] = {};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::size_t row_bytes = 0;
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message != nullptr ? message : "unknown error");
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}  // ancillary trouble does not stop a picture

void read_png_bytes(png_structp png, png_bytep out, std::size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->offset >= kEndOfIhdr) job->past_ihdr = true;
    if (length > job->size - job->offset) png_error(png, "the file ends too early");
    std::memcpy(out, job->data + job->offset, length);
    job->offset += length;
}

// Each stage answers true, or false with job->message set.
bool read_header(PngJob* job) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_read_info(job->png, job->info);
    job->width = png_get_image_width(job->png, job->info);
    job->height = png_get_image_height(job->png, job->info);
    return true;
}

bool prepare_rgba(PngJob* job) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_expand(job->png);    // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(job->png);  // 16-bit samples to 8, rounded
    png_set_gray_to_rgb(job->png);
    png_set_add_alpha(job->png, 0xff, PNG_FILLER_AFTER);  // only where there is no alpha yet
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    job->row_bytes = png_get_rowbytes(job->png, job->info);
    return true;
}

bool read_rows(PngJob* job, png_bytepp rows) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_read_image(job->png, rows);
    return true;
}

struct ReaderDeleter {
    PngJob* job;
    void operator()(png_structp) const { png_destroy_read_struct(&job->png, &job->info, nullptr); }
};

}  // namespace

std::optional<DecodingShape> png_shape(std::span<const std::byte> bytes) {
    // The signature, IHDR's length and type, then its width and height.
    if (bytes.size() < 24) return std::nullopt;
    const auto* data = reinterpret_cast<const png_byte*>(bytes.data());
    if (png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
    // Rows are read straight into the picture.
    return DecodingShape{png_get_uint_32(data + 16), png_get_uint_32(data + 20), 0};
}

std::expected<RgbaPicture, LibraryError> decode_png(std::span<const std::byte> bytes, std::uint64_t max_pixels) {
    PngJob job;
    job.data = reinterpret_cast<const png_byte*>(bytes.data());
    job.size = bytes.size();
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, on_png_error, on_png_warning);
    if (job.png == nullptr) return std::unexpected(damaged_image("out of memory"));
    const std::unique_ptr<png_struct, ReaderDeleter> reader(job.png, ReaderDeleter{&job});
    job.info = png_create_info_struct(job.png);
    if (job.info == nullptr) return std::unexpected(damaged_image("out of memory"));

    // Sides up to PNG's own maximum: the pixel limit below is the real bound,
    // and libpng's default of 1,000,000 pixels a side would refuse a picture
    // as damaged that is merely too large.
    png_set_user_limits(job.png, 0x7fffffff, 0x7fffffff);
    // Only IHDR, PLTE, tRNS, IDAT and IEND make the pixels. Every other
    // chunk (text, ICC profile, gamma, unknown ones) is read past for its CRC
    // and kept nowhere, and nothing in it is inflated: kept, a zTXt or iTXt
    // of a few kilobytes inflates to megabytes, and a picture may carry any
    // number of them. The conversion below sets no screen gamma, so gAMA
    // would change no pixel. libpng's chunk limit (a chunk's length, and what
    // it allocates for an ancillary chunk) stays at its default of a few
    // megabytes: the decoder's memory limit is meant for pixels.
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(job.png, &job, read_png_bytes);

    if (!read_header(&job)) {
        if (job.past_ihdr) {
            // IHDR was accepted; its size decides before the damage after it.
            const png_uint_32 width = png_get_image_width(job.png, job.info);
            const png_uint_32 height = png_get_image_height(job.png, job.info);
            if (auto refused = check_header_size(width, height, max_pixels)) return std::unexpected(*refused);
        }
        return std::unexpected(damaged_image(job.message));
    }
    if (auto refused = check_header_size(job.width, job.height, max_pixels)) return std::unexpected(*refused);

    if (!prepare_rgba(&job)) return std::unexpected(damaged_image(job.message));
    if (job.row_bytes != std::size_t{job.width} * 4) return std::unexpected(damaged_image("unexpected pixel layout"));

    RgbaPicture picture = blank_picture(job.width, job.height);
    std::vector<png_bytep> rows(job.height);
    for (png_uint_32 y = 0; y < job.height; ++y) rows[y] = picture.pixels.data() + std::size_t{y} * job.row_bytes;
    if (!read_rows(&job, rows.data())) return std::unexpected(damaged_image(job.message));
    return picture;
}

}  // namespace pavix::library::media_detail
