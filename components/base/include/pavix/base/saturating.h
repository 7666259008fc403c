#pragma once
// Conversions and arithmetic that clamp instead of invoking undefined
// behaviour: casting an out-of-range float to an integer and signed overflow
// are both undefined in C++, and both happen with numbers from outside.

#include <cmath>
#include <concepts>
#include <limits>
#include <type_traits>
#include <utility>

namespace pavix::base {

// Converts a floating-point value to the integer type T, truncating toward
// zero, clamping to T's range, and mapping NaN to 0.
template <std::integral T, std::floating_point F>
constexpr T saturating_cast(F value) noexcept {
    if (std::isnan(value)) return 0;
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    // Compare in F: hi may not be exactly representable, so test against the
    // first value that is surely out of range (2^digits).
    constexpr F hi_bound = static_cast<F>(hi / 2 + 1) * F(2);
    if (value >= hi_bound) return hi;
    if (value <= static_cast<F>(lo)) return lo;
    return static_cast<T>(value);
}

// Converts between integer types, clamping to the target's range.
template <std::integral T, std::integral U>
constexpr T saturating_cast(U value) noexcept {
    if (std::cmp_less(value, std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (std::cmp_greater(value, std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

template <std::integral T>
constexpr T saturating_add(T a, T b) noexcept {
    T out{};
    if (!__builtin_add_overflow(a, b, &out)) return out;
    if constexpr (std::is_signed_v<T>) return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return std::numeric_limits<T>::max();
}

template <std::integral T>
constexpr T saturating_sub(T a, T b) noexcept {
    T out{};
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    if constexpr (std::is_signed_v<T>) return b > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return std::numeric_limits<T>::min();
}

template <std::integral T>
constexpr T saturating_mul(T a, T b) noexcept {
    T out{};
    if (!__builtin_mul_overflow(a, b, &out)) return out;
    if constexpr (std::is_signed_v<T>)
        return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return std::numeric_limits<T>::max();
}

}  // namespace pavix::base
