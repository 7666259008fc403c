// libFuzzer entry point: any bytes, decoded as each picture format, either
// are refused with a reason or give a picture whose buffer matches its size;
// such a picture can be fitted and pixelated without reading out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pavix/library/media/picture.h"
#include "pavix/library/media/pixelation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pavix::library;
    const auto bytes = std::as_bytes(std::span(data, size));
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::WebP}) {
        // A small pixel limit keeps each run quick; the limit test itself is
        // the same for every limit.
        auto picture = decode_image_limited(bytes, format, 1'000'000);
        if (!picture) {
            if (picture.error().kind() != LibraryError::Kind::UnsupportedImage || picture.error().text().empty())
                std::abort();
            continue;
        }
        if (!holds_its_pixels(*picture) || picture->width == 0 || picture->height == 0) std::abort();
        RgbaPicture fitted = resize_to_fit(std::move(*picture), 64, ResizeFilter::Lanczos3);
        if (!holds_its_pixels(fitted) || fitted.width > 64 || fitted.height > 64) std::abort();
        const PercentRect regions[] = {{10, 10, 50, -5}, {90, 90, 20, 20}};
        pixelate_regions(fitted, regions);
    }
    return 0;
}
