// Our own resamplers (Triangle and Lanczos3): fitting a picture must give the
// same pixels on every machine and every build, so the arithmetic is ours.
//
// The weights follow the usual convolution resampler: for target pixel i
// the centre in the source is c = (i + 0.5) × ratio, where ratio is source
// size ÷ target size; the kernel is widened by the reduction factor s =
// max(1, ratio), so it covers the source pixels from ⌊c − support × s⌋ to
// ⌈c + support × s⌉ (clamped to the picture), and source pixel j weighs
// kernel((j − (c − 0.5)) ÷ s), normalised to sum 1. All of it in 32-bit
// floats, each sum taken in the order of its source pixels, with no fused
// multiply-add (the build turns contraction off for this file), so every
// vector width and every processor gives the same bits.
//
// The weights are computed once per column and once per row. The horizontal
// pass runs first, four target pixels side by side; its rows go into a small
// ring of as many rows as the vertical kernel is tall, computed the first
// time the vertical pass needs them, so a 100-megapixel picture never needs
// a second full-size buffer. The vertical pass keeps the sums of 32 channels
// in registers while it walks down the rows they draw on.

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// For every target position: the first source position and the weights,
// `taps` of them for every position. A position whose kernel covers fewer
// source pixels (at the picture's edges) has zero weights added after its
// own, its first position moved back so that they stay inside the picture:
// a zero weight adds +0 to a sum, which leaves every sum as it was (a zero
// sum may lose the sign of its zero, which no channel keeps), so positions
// can be summed side by side in equal steps. Each weight is kept four times
// over, ready to multiply the four channels of a pixel.
struct Kernel {
    std::vector<std::uint32_t> first;
    std::vector<Pixel4> weights;  // taps per position, position by position
    std::uint32_t taps = 0;
};

Kernel make_kernel(std::uint32_t source, std::uint32_t target, ResizeFilter filter) {
    struct Taps {
        std::int64_t left = 0;
        std::size_t weights = 0;  // index of the first weight
        std::uint32_t count = 0;
    };
    std::vector<Taps> all;
    std::vector<float> weights;
    all.reserve(target);
    const float ratio = static_cast<float>(source) / static_cast<float>(target);
    const float scale = std::max(ratio, 1.0f);
    const float support = support_of(filter) * scale;
    const std::int64_t last = std::int64_t{source} - 1;
    std::uint32_t widest = 0;
    for (std::uint32_t i = 0; i < target; ++i) {
        const float centre = (static_cast<float>(i) + 0.5f) * ratio;
        const std::int64_t left =
            std::clamp(base::saturating_cast<std::int64_t>(std::floor(centre - support)), std::int64_t{0}, last);
        const std::int64_t right = std::clamp(base::saturating_cast<std::int64_t>(std::ceil(centre + support)),
                                              left + 1, std::int64_t{source});
        const float origin = centre - 0.5f;  // the kernel puts a pixel's centre at 0
        const std::size_t start = weights.size();
        float sum = 0.0f;
        for (std::int64_t j = left; j < right; ++j) {
            const float weight = kernel_at(filter, (static_cast<float>(j) - origin) / scale);
            weights.push_back(weight);
            sum += weight;
        }
        if (sum != 0.0f) {
            for (std::size_t k = start; k < weights.size(); ++k) weights[k] /= sum;
        }
        // Source pixels at the kernel's rim weigh exactly 0 and add +0:
        // they are left out.
        std::size_t begin = start, end = weights.size();
        while (end - begin > 1 && weights[begin] == 0.0f) ++begin;
        while (end - begin > 1 && weights[end - 1] == 0.0f) --end;
        const auto count = static_cast<std::uint32_t>(end - begin);
        all.push_back({left + static_cast<std::int64_t>(begin - start), begin, count});
        widest = std::max(widest, count);
    }

    Kernel kernel;
    kernel.taps = widest;
    kernel.first.reserve(target);
    kernel.weights.assign(std::size_t{target} * widest, Pixel4{0.0f, 0.0f, 0.0f, 0.0f});
    for (std::uint32_t i = 0; i < target; ++i) {
        const Taps& taps = all[i];
        // widest <= source, so this stays at or above 0.
        const std::int64_t first = std::min(taps.left, std::int64_t{source} - widest);
        const auto lead = static_cast<std::size_t>(taps.left - first);
        kernel.first.push_back(static_cast<std::uint32_t>(first));
        Pixel4* to = kernel.weights.data() + std::size_t{i} * widest + lead;
        for (std::uint32_t k = 0; k < taps.count; ++k) {
            const float w = weights[taps.weights + k];
            to[k] = Pixel4{w, w, w, w};
        }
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
// Four target pixels are summed side by side, each in its own order, so the
// four chains of additions overlap.
void resample_row(const Kernel& kernel, const float* source, float* target) {
    const std::size_t count = kernel.first.size();
    const std::uint32_t taps = kernel.taps;
    const Pixel4* weights = kernel.weights.data();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const float* p0 = source + std::size_t{kernel.first[i]} * 4;
        const float* p1 = source + std::size_t{kernel.first[i + 1]} * 4;
        const float* p2 = source + std::size_t{kernel.first[i + 2]} * 4;
        const float* p3 = source + std::size_t{kernel.first[i + 3]} * 4;
        const Pixel4* w0 = weights + i * taps;
        const Pixel4* w1 = w0 + taps;
        const Pixel4* w2 = w1 + taps;
        const Pixel4* w3 = w2 + taps;
        Pixel4 s0 = {0.0f, 0.0f, 0.0f, 0.0f}, s1 = s0, s2 = s0, s3 = s0;
        for (std::uint32_t k = 0; k < taps; ++k) {
            s0 += w0[k] * load(p0 + std::size_t{k} * 4);
            s1 += w1[k] * load(p1 + std::size_t{k} * 4);
            s2 += w2[k] * load(p2 + std::size_t{k} * 4);
            s3 += w3[k] * load(p3 + std::size_t{k} * 4);
        }
        store(target + i * 4, s0);
        store(target + i * 4 + 4, s1);
        store(target + i * 4 + 8, s2);
        store(target + i * 4 + 12, s3);
    }
    for (; i < count; ++i) {
        const float* p = source + std::size_t{kernel.first[i]} * 4;
        const Pixel4* w = weights + i * taps;
        Pixel4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (std::uint32_t k = 0; k < taps; ++k) sum += w[k] * load(p + std::size_t{k} * 4);
        store(target + i * 4, sum);
    }
}

// Rounded, halves away from zero, and clamped to 0..255.
std::uint8_t to_channel(float value) {
    value = std::clamp(value, 0.0f, 255.0f);
    const auto whole = static_cast<std::uint32_t>(value);  // the floor, as value >= 0
    return static_cast<std::uint8_t>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// Eight channels' sums rounded and clamped as to_channel does, stored.
void store_channels(std::uint8_t* target, Pixel4 low, Pixel4 high) {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128i one = _mm_set1_epi32(1);
    const auto round = [&](Pixel4 sum) {
        // std::clamp: below 0 gives 0, above 255 gives 255, anything else itself.
        __m128 value = reinterpret_cast<__m128>(sum);
        value = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(value, zero), zero), _mm_andnot_ps(_mm_cmplt_ps(value, zero), value));
        value = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(top, value), top), _mm_andnot_ps(_mm_cmplt_ps(top, value), value));
        const __m128i whole = _mm_cvttps_epi32(value);
        const __m128 fraction = _mm_sub_ps(value, _mm_cvtepi32_ps(whole));
        return _mm_add_epi32(whole, _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(fraction, half)), one));
    };
    const __m128i words = _mm_packs_epi32(round(low), round(high));
    const __m128i bytes = _mm_packus_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target), bytes);
#else
    for (int j = 0; j < 4; ++j) target[j] = to_channel(low[j]);
    for (int j = 0; j < 4; ++j) target[4 + j] = to_channel(high[j]);
#endif
}

// One target row from the horizontally resampled rows it covers (`rows[k]`
// weighed by `weights[k]`), summed in the rows' order for every channel;
// the sums of a stretch of 32 channels stay in registers across the rows.
void resample_column(const float* const* rows, const Pixel4* weights, std::uint32_t taps, std::size_t length,
                     std::uint8_t* target) {
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        Pixel4 s0 = {0.0f, 0.0f, 0.0f, 0.0f}, s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
        for (std::uint32_t k = 0; k < taps; ++k) {
            const float* row = rows[k] + i;
            const Pixel4 w = weights[k];
            s0 += w * load(row);
            s1 += w * load(row + 4);
            s2 += w * load(row + 8);
            s3 += w * load(row + 12);
            s4 += w * load(row + 16);
            s5 += w * load(row + 20);
            s6 += w * load(row + 24);
            s7 += w * load(row + 28);
        }
        store_channels(target + i, s0, s1);
        store_channels(target + i + 8, s2, s3);
        store_channels(target + i + 16, s4, s5);
        store_channels(target + i + 24, s6, s7);
    }
    for (; i < length; ++i) {
        float sum = 0.0f;
        for (std::uint32_t k = 0; k < taps; ++k) sum += weights[k][0] * rows[k][i];
        target[i] = to_channel(sum);
    }
}

// A row of 8-bit channels as floats.
void widen_row(const std::uint8_t* source, std::size_t length, float* target) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
        _mm_storeu_ps(target + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
        _mm_storeu_ps(target + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
        _mm_storeu_ps(target + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
        _mm_storeu_ps(target + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
    }
#endif
    for (; i < length; ++i) target[i] = source[i];
}

RgbaPicture resample(const RgbaPicture& picture, PictureSize size, ResizeFilter filter) {
    const Kernel across = make_kernel(picture.width, size.width, filter);
    const Kernel down = make_kernel(picture.height, size.height, filter);
    const std::size_t source_row = std::size_t{picture.width} * 4;
    const std::size_t target_row = std::size_t{size.width} * 4;

    std::vector<float> row_in(source_row);
    std::vector<float> ring(std::size_t{down.taps} * target_row);
    std::uint32_t next_row = 0;  // the first source row not yet in the ring
    const auto ring_row = [&](std::uint32_t y) { return ring.data() + std::size_t{y % down.taps} * target_row; };

    RgbaPicture out{.width = size.width, .height = size.height, .pixels = {}};
    out.pixels.resize(target_row * size.height);
    std::vector<const float*> rows(down.taps);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        const std::uint32_t first = down.first[y];
        next_row = std::max(next_row, first);
        for (; next_row < first + down.taps; ++next_row) {
            widen_row(picture.pixels.data() + std::size_t{next_row} * source_row, source_row, row_in.data());
            resample_row(across, row_in.data(), ring_row(next_row));
        }
        for (std::uint32_t k = 0; k < down.taps; ++k) rows[k] = ring_row(first + k);
        resample_column(rows.data(), down.weights.data() + std::size_t{y} * down.taps, down.taps, target_row,
                        out.pixels.data() + std::size_t{y} * target_row);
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
