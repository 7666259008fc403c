#include "pavix/library/media/pixelation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "pavix/base/saturating.h"

namespace pavix::library {

namespace {

// Running sums for box blurs, kept between runs so that a region's rows and
// columns do not allocate one by one.
class BoxBlur {
public:
    // Blurs `count` pixels starting at `first`, `step` bytes apart, in place.
    void run(std::uint8_t* first, std::size_t count, std::size_t step, std::uint32_t radius) {
        sums_.resize((count + 1) * 4);
        std::fill_n(sums_.begin(), 4, 0);
        std::array<std::uint64_t, 4> total{};
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* pixel = first + i * step;
            for (std::size_t c = 0; c < 4; ++c) {
                total[c] += pixel[c];
                sums_[(i + 1) * 4 + c] = total[c];
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t lo = k - std::min<std::size_t>(k, radius);
            const std::size_t hi = std::min<std::size_t>(count, k + std::size_t{radius} + 1);
            const std::uint64_t n = std::max<std::size_t>(hi - lo, 1);
            std::uint8_t* pixel = first + k * step;
            for (std::size_t c = 0; c < 4; ++c) {
                const std::uint64_t mean = (sums_[hi * 4 + c] - sums_[lo * 4 + c]) / n;
                pixel[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(mean, 255));
            }
        }
    }

private:
    std::vector<std::uint64_t> sums_;
};

// The pixel range [first, last) that an extent in percent covers on a side
// of `length` pixels, or nothing when it covers none.
struct Span {
    std::uint32_t first;
    std::uint32_t last;
};
std::optional<Span> covered_pixels(double start, double extent, std::uint32_t length) {
    if (!std::isfinite(start) || !std::isfinite(extent)) return std::nullopt;
    double low = extent < 0 ? start + extent : start;
    double high = extent < 0 ? start : start + extent;
    low = std::max(0.0, low);
    high = std::max(0.0, high);
    const auto first = base::saturating_cast<std::uint32_t>(std::floor(std::min(low, 100.0) / 100.0 * length));
    const double fraction = high > 100.0 ? 1.0 : high / 100.0;
    const auto last = base::saturating_cast<std::uint32_t>(std::ceil(fraction * length));
    if (last <= first) return std::nullopt;
    return Span{first, std::min(last, length)};
}

void fill_blocks(RgbaPicture& picture, Span across, Span down, std::uint32_t block) {
    const std::size_t stride = std::size_t{picture.width} * 4;
    for (std::uint32_t top = down.first; top < down.last; top += std::min(block, down.last - top)) {
        const std::uint32_t bottom = std::min(top + block, down.last);
        for (std::uint32_t left = across.first; left < across.last; left += std::min(block, across.last - left)) {
            const std::uint32_t right = std::min(left + block, across.last);
            std::array<std::uint64_t, 4> sum{};
            for (std::uint32_t y = top; y < bottom; ++y) {
                const std::uint8_t* pixel = picture.pixels.data() + y * stride + std::size_t{left} * 4;
                for (std::uint32_t x = left; x < right; ++x, pixel += 4) {
                    for (std::size_t c = 0; c < 4; ++c) sum[c] += pixel[c];
                }
            }
            const std::uint64_t count = std::uint64_t{right - left} * (bottom - top);
            std::array<std::uint8_t, 4> mean{};
            for (std::size_t c = 0; c < 4; ++c) mean[c] = static_cast<std::uint8_t>(sum[c] / count);
            for (std::uint32_t y = top; y < bottom; ++y) {
                std::uint8_t* pixel = picture.pixels.data() + y * stride + std::size_t{left} * 4;
                for (std::uint32_t x = left; x < right; ++x, pixel += 4) std::copy(mean.begin(), mean.end(), pixel);
            }
        }
    }
}

}  // namespace

void pixelate_regions(RgbaPicture& picture, std::span<const PercentRect> regions) {
    if (regions.empty() || !holds_its_pixels(picture)) return;
    const std::uint32_t block = std::max<std::uint32_t>(12, std::max(picture.width, picture.height) >> 6);
    const std::uint32_t radius = block >> 1;
    const std::size_t stride = std::size_t{picture.width} * 4;
    BoxBlur blur;
    for (const PercentRect& region : regions) {
        const auto across = covered_pixels(region.x, region.w, picture.width);
        if (!across) continue;
        const auto down = covered_pixels(region.y, region.h, picture.height);
        // An area starting at the right or bottom edge covers no pixel.
        if (!down || across->first == across->last || down->first == down->last) continue;
        fill_blocks(picture, *across, *down, block);
        std::uint8_t* corner = picture.pixels.data() + down->first * stride + std::size_t{across->first} * 4;
        const std::size_t width = across->last - across->first;
        const std::size_t height = down->last - down->first;
        for (std::size_t y = 0; y < height; ++y) blur.run(corner + y * stride, width, 4, radius);
        for (std::size_t x = 0; x < width; ++x) blur.run(corner + x * 4, height, stride, radius);
    }
}

std::vector<std::uint8_t> box_blur_row(std::span<const std::uint8_t> pixels, std::uint32_t radius) {
    std::vector<std::uint8_t> out(pixels.begin(), pixels.end());
    BoxBlur().run(out.data(), out.size() / 4, 4, radius);
    return out;
}

}  // namespace pavix::library
