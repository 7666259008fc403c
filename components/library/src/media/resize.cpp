// Our own resamplers (Triangle and Lanczos3): fitting a picture must give the
// same pixels on every machine and every build, so the arithmetic is ours.
//
// The weights follow the usual convolution resampler: for target pixel i
// the centre in the source is c = (i + 0.5) × ratio, where ratio is source
// size ÷ target size; the kernel is widened by the reduction factor s =
// max(1, ratio), so it covers the source pixels from ⌊c − support × s⌋ to
// ⌈c + support × s⌉ (clamped to the picture), and source pixel j weighs
// kernel((j − (c − 0.5)) ÷ s), normalised to sum 1. All of it in 32-bit
// floats.
//
// The horizontal pass runs first. Its rows go into a small ring of as many
// rows as the vertical kernel is tall, computed the first time the vertical
// pass needs them, so a 100-megapixel picture never needs a second
// full-size buffer.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pavix/base/saturating.h"
#include "pavix/library/media/picture.h"

namespace pavix::library {

namespace {

// The four channels of one pixel, in one SSE register.
typedef float Pixel4 __attribute__((vector_size(16)));

constexpr float kPi = 3.14159265358979323846f;

float sinc(float t) {
    if (t == 0.0f) return 1.0f;
    const float a = t * kPi;
    return std::sin(a) / a;
}

float kernel_at(ResizeFilter filter, float x) {
    const float distance = std::fabs(x);
    switch (filter) {
        case ResizeFilter::Triangle:
            return distance < 1.0f ? 1.0f - distance : 0.0f;
        case ResizeFilter::Lanczos3:
            return distance < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f;
    }
    return 0.0f;
}

float support_of(ResizeFilter filter) { return filter == ResizeFilter::Lanczos3 ? 3.0f : 1.0f; }

// For every target position: the first source position and the weights.
struct Kernel {
    struct Taps {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::size_t weights = 0;  // index of the first weight
    };
    std::vector<Taps> taps;
    std::vector<float> weights;
    std::uint32_t widest = 0;
};

Kernel make_kernel(std::uint32_t source, std::uint32_t target, ResizeFilter filter) {
    Kernel kernel;
    kernel.taps.reserve(target);
    const float ratio = static_cast<float>(source) / static_cast<float>(target);
    const float scale = std::max(ratio, 1.0f);
    const float support = support_of(filter) * scale;
    const std::int64_t last = std::int64_t{source} - 1;
    for (std::uint32_t i = 0; i < target; ++i) {
        const float centre = (static_cast<float>(i) + 0.5f) * ratio;
        const std::int64_t left =
            std::clamp(base::saturating_cast<std::int64_t>(std::floor(centre - support)), std::int64_t{0}, last);
        const std::int64_t right = std::clamp(base::saturating_cast<std::int64_t>(std::ceil(centre + support)),
                                              left + 1, std::int64_t{source});
        const float origin = centre - 0.5f;  // the kernel puts a pixel's centre at 0
        const std::size_t start = kernel.weights.size();
        float sum = 0.0f;
        for (std::int64_t j = left; j < right; ++j) {
            const float weight = kernel_at(filter, (static_cast<float>(j) - origin) / scale);
            kernel.weights.push_back(weight);
            sum += weight;
        }
        if (sum != 0.0f) {
            for (std::size_t k = start; k < kernel.weights.size(); ++k) kernel.weights[k] /= sum;
        }
        const auto count = static_cast<std::uint32_t>(right - left);
        kernel.taps.push_back({static_cast<std::uint32_t>(left), count, start});
        kernel.widest = std::max(kernel.widest, count);
    }
    return kernel;
}

Pixel4 load(const float* from) {
    Pixel4 value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

void store(float* to, Pixel4 value) { std::memcpy(to, &value, sizeof value); }

// One source row resampled horizontally: `source` holds the row as floats.
void resample_row(const Kernel& kernel, const float* source, float* target) {
    for (const Kernel::Taps& taps : kernel.taps) {
        const float* weight = kernel.weights.data() + taps.weights;
        const float* pixel = source + std::size_t{taps.first} * 4;
        Pixel4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (std::uint32_t k = 0; k < taps.count; ++k) sum += weight[k] * load(pixel + std::size_t{k} * 4);
        store(target, sum);
        target += 4;
    }
}

// Rounded, halves away from zero, and clamped to 0..255.
std::uint8_t to_channel(float value) {
    value = std::clamp(value, 0.0f, 255.0f);
    const auto whole = static_cast<std::uint32_t>(value);  // the floor, as value >= 0
    return static_cast<std::uint8_t>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

RgbaPicture resample(const RgbaPicture& picture, PictureSize size, ResizeFilter filter) {
    const Kernel across = make_kernel(picture.width, size.width, filter);
    const Kernel down = make_kernel(picture.height, size.height, filter);
    const std::size_t source_row = std::size_t{picture.width} * 4;
    const std::size_t target_row = std::size_t{size.width} * 4;

    std::vector<float> row_in(source_row);
    std::vector<float> ring(std::size_t{down.widest} * target_row);
    std::uint32_t next_row = 0;  // the first source row not yet in the ring
    const auto ring_row = [&](std::uint32_t y) { return ring.data() + std::size_t{y % down.widest} * target_row; };

    RgbaPicture out{.width = size.width, .height = size.height, .pixels = {}};
    out.pixels.resize(target_row * size.height);
    std::vector<float> sum(target_row);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        const Kernel::Taps& taps = down.taps[y];
        next_row = std::max(next_row, taps.first);
        for (; next_row < taps.first + taps.count; ++next_row) {
            const std::uint8_t* source = picture.pixels.data() + std::size_t{next_row} * source_row;
            std::copy(source, source + source_row, row_in.begin());
            resample_row(across, row_in.data(), ring_row(next_row));
        }
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::uint32_t k = 0; k < taps.count; ++k) {
            const float weight = down.weights[taps.weights + k];
            const float* row = ring_row(taps.first + k);
            for (std::size_t i = 0; i < target_row; ++i) sum[i] += weight * row[i];
        }
        std::uint8_t* target = out.pixels.data() + std::size_t{y} * target_row;
        for (std::size_t i = 0; i < target_row; ++i) target[i] = to_channel(sum[i]);
    }
    return out;
}

}  // namespace

PictureSize fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) noexcept {
    const std::uint64_t longer = std::max(width, height);
    if (longer <= max_side) return {width, height};
    const auto side = [&](std::uint64_t length) {
        const std::uint64_t fitted = (length * max_side + longer / 2) / longer;
        return static_cast<std::uint32_t>(std::max<std::uint64_t>(fitted, 1));  // at most max_side
    };
    return {side(width), side(height)};
}

RgbaPicture resize_to_fit(RgbaPicture picture, std::uint32_t max_side, ResizeFilter filter) {
    const PictureSize size = fitted_size(picture.width, picture.height, max_side);
    if (size == PictureSize{picture.width, picture.height} || picture.width == 0 || picture.height == 0) return picture;
    if (!holds_its_pixels(picture)) return picture;
    return resample(picture, size, filter);
}

}  // namespace pavix::library
