#pragma once
// Finding the bytes of a string that its JSON text cannot hold as they are:
// '"', '\' and the control characters below U+0020. The reader stops at them
// to end the string or read an escape, the writers to escape them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pavix::json::detail {

// 0: plain byte; 1: '"', '\' or a control character; 2: not ASCII.
inline constexpr std::array<std::uint8_t, 256> kStringBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 0x20; ++i) table[i] = 1;
    table['"'] = 1;
    table['\\'] = 1;
    for (int i = 0x80; i < 0x100; ++i) table[i] = 2;
    return table;
}();

// The index of the first byte from `i` on that is '"', '\' or a control
// character, or `size`; sets `non_ascii` when a byte of 0x80 or above comes
// before it (and may leave it unchanged otherwise).
[[gnu::always_inline]] inline std::size_t next_special_byte(const char* text, std::size_t i, std::size_t size,
                                                            bool& non_ascii) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    while (size - i >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // A byte of at most 0x1F (unsigned) is its own minimum with 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(chunk, last_control), chunk);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)), control);
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(special));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (found != 0) {
            const int at = __builtin_ctz(found);
            if ((high & ((1u << at) - 1)) != 0) non_ascii = true;
            return i + static_cast<std::size_t>(at);
        }
        if (high != 0) non_ascii = true;
        i += 16;
    }
#endif
    // Eight bytes at a time: the lowest marked byte of each test is the first
    // one that passes it (the borrows of the subtractions only run upwards).
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    while (size - i >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        const auto zero_byte = [&](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
        const std::uint64_t found = ((word - kOnes * 0x20) & ~word & kHighs) | zero_byte(word ^ (kOnes * '"')) |
                                    zero_byte(word ^ (kOnes * '\\'));
        const std::uint64_t high = word & kHighs;
        if (found != 0) {
            const int at = __builtin_ctzll(found) / 8;
            if ((high & ((std::uint64_t{1} << (at * 8)) - 1)) != 0) non_ascii = true;
            return i + static_cast<std::size_t>(at);
        }
        if (high != 0) non_ascii = true;
        i += 8;
    }
    for (; i < size; ++i) {
        const std::uint8_t kind = kStringBytes[static_cast<unsigned char>(text[i])];
        if (kind == 1) return i;
        if (kind == 2) non_ascii = true;
    }
    return size;
}

}  // namespace pavix::json::detail
