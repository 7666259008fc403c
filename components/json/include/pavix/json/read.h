#pragma once
// Typed reading from parsed values, with the messages of the serde reader
// that users see inside refusals ("a step: missing field `sortKey`").
//
// The five message forms, filled from left to right:
//   missing field `{key}`
//   invalid type: {found}, expected {what}
//   invalid value: {found}, expected {what}
//   invalid length {n}, expected {what}
//   unknown variant `{word}`, expected {words}
// and "duplicate field `{key}`" for a record read straight from text. A found
// value is described as "null", "boolean `true`", "integer `-1`", "floating
// point `1.0`" (whole floats keep ".0"), "string \"x\"", "sequence" or "map".
//
// Codec<T> says how a C++ type reads from a Value and writes to a Writer. This
// header covers bool, integers (range-checked, named "u32", "i64" ...),
// float and double (any number), std::string, Number, Value, std::optional
// (null is absent), std::vector ("a sequence"), std::array ("an array of
// length N") and std::map with string keys ("a map"). record.h adds records,
// vocabularies and internally tagged unions.

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "pavix/json/error.h"
#include "pavix/json/value.h"
#include "pavix/json/writer.h"

namespace pavix::json {

template <class T>
using Read = std::expected<T, Error>;

// ---- Messages ---------------------------------------------------------------

// How a found value is named in messages.
[[nodiscard]] std::string describe(const Value& value);
// "floating point `1.0`"; also for values that no Value holds (NaN is "NaN").
[[nodiscard]] std::string describe_float(double value);
// A text as serde's debug form shows it: quoted, with \" \\ \n \t \r \0 and
// \u{..} for other invisible characters.
[[nodiscard]] std::string debug_quoted(std::string_view text);

[[nodiscard]] Error invalid_type(const Value& found, std::string_view expected);
[[nodiscard]] Error invalid_value(const Value& found, std::string_view expected);
[[nodiscard]] Error invalid_value_described(std::string_view found_description, std::string_view expected);
[[nodiscard]] Error invalid_length(std::size_t length, std::string_view expected);
[[nodiscard]] Error missing_field(std::string_view key);
[[nodiscard]] Error duplicate_field(std::string_view key);
[[nodiscard]] Error unknown_variant(std::string_view word, std::span<const std::string_view> expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
[[nodiscard]] std::string expected_words(std::span<const std::string_view> words);
// "1 element in sequence", "2 elements in sequence": the expected part for an
// array that is too long inside an internally tagged union.
[[nodiscard]] std::string elements_in_sequence(std::size_t count);

// ---- Codecs -------------------------------------------------------------------

template <class T>
struct Codec;  // record.h specialises it for records, vocabularies and tagged unions

// Reads a T by its codec.
template <class T>
[[nodiscard]] Read<T> read_value(const Value& value) {
    return Codec<T>::read(value);
}

// Writes a T by its codec.
template <class T>
void write_value(Writer& writer, const T& value) {
    Codec<T>::write(writer, value);
}

// The key and the value of one member.
template <class T>
void write_member(Writer& writer, std::string_view key, const T& value) {
    writer.key(key);
    Codec<T>::write(writer, value);
}

// A typed value as a generic Value (objects then sort their members).
template <class T>
[[nodiscard]] Value to_value(const T& value);

// The value read by `reader`, or T{} when it fails: for members whose faults
// are dropped rather than refusing the document.
template <class T, class Reader>
[[nodiscard]] T read_or_default(const Value& value, Reader reader) {
    Read<T> read = reader(value);
    return read ? std::move(*read) : T{};
}

template <>
struct Codec<bool> {
    static Read<bool> read(const Value& value) {
        if (const auto b = value.as_bool()) return *b;
        return std::unexpected(invalid_type(value, "a boolean"));
    }
    static void write(Writer& writer, bool value) { writer.boolean(value); }
};

template <>
struct Codec<std::string> {
    static Read<std::string> read(const Value& value) {
        if (const std::string* s = value.as_string()) return *s;
        return std::unexpected(invalid_type(value, "a string"));
    }
    static void write(Writer& writer, const std::string& value) { writer.string(value); }
};

template <>
struct Codec<Value> {
    static Read<Value> read(const Value& value) { return value; }
    static void write(Writer& writer, const Value& value) { writer.value(value); }
};

// Any JSON number, kept in its kind.
template <>
struct Codec<Number> {
    static Read<Number> read(const Value& value) {
        if (const Number* n = value.as_number()) return *n;
        return std::unexpected(invalid_type(value, "a JSON number"));
    }
    static void write(Writer& writer, const Number& value) { writer.number(value); }
};

namespace detail {

template <class I>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1:
            return s ? "i8" : "u8";
        case 2:
            return s ? "i16" : "u16";
        case 4:
            return s ? "i32" : "u32";
        default:
            return s ? "i64" : "u64";
    }
}

// Like a Rust `as` cast: values beyond the float range become infinite
// (a plain C++ conversion would be undefined there).
inline float narrow_to_float(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr double kOverflow = 0x1.ffffffp127;  // halfway above the largest float
    if (std::isfinite(value) && std::fabs(value) > kMax) {
        if (std::fabs(value) >= kOverflow) return std::copysign(std::numeric_limits<float>::infinity(), value);
        return static_cast<float>(std::copysign(kMax, value));
    }
    return static_cast<float>(value);
}

}  // namespace detail

// An integer of the type's range: a number out of range is an "invalid value"
// ("invalid value: integer `-1`, expected u32"), a float or another JSON type
// an "invalid type".
template <class I>
requires(std::integral<I> && !std::is_same_v<I, bool>) struct Codec<I> {
    static Read<I> read(const Value& value) {
        constexpr std::string_view name = detail::integer_name<I>();
        const Number* n = value.as_number();
        if (!n || n->is_float()) return std::unexpected(invalid_type(value, name));
        if (const auto u = n->as_u64()) {
            if (std::cmp_less_equal(*u, std::numeric_limits<I>::max())) return static_cast<I>(*u);
        } else if (const auto i = n->as_i64()) {
            if (std::in_range<I>(*i)) return static_cast<I>(*i);
        }
        return std::unexpected(invalid_value(value, name));
    }
    static void write(Writer& writer, I value) { writer.integer(value); }
};

// Any number; an integer converts (as serde does).
template <>
struct Codec<double> {
    static Read<double> read(const Value& value) {
        if (const auto f = value.as_f64()) return *f;
        return std::unexpected(invalid_type(value, "f64"));
    }
    static void write(Writer& writer, double value) { writer.f64(value); }
};

template <>
struct Codec<float> {
    static Read<float> read(const Value& value) {
        if (const auto f = value.as_f64()) return detail::narrow_to_float(*f);
        return std::unexpected(invalid_type(value, "f32"));
    }
    static void write(Writer& writer, float value) { writer.f32(value); }
};

// null is absent; anything else is read as the inner type.
template <class T>
struct Codec<std::optional<T>> {
    static Read<std::optional<T>> read(const Value& value) {
        if (value.is_null()) return std::optional<T>();
        Read<T> inner = Codec<T>::read(value);
        if (!inner) return std::unexpected(std::move(inner).error());
        return std::optional<T>(std::move(*inner));
    }
    static void write(Writer& writer, const std::optional<T>& value) {
        if (value) {
            Codec<T>::write(writer, *value);
        } else {
            writer.null();
        }
    }
};

// Reads every element of an array with `reader`; the first failure ends it.
template <class T, class Reader>
[[nodiscard]] Read<std::vector<T>> read_sequence(const Value& value, Reader reader) {
    const Array* array = value.as_array();
    if (!array) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(array->size());
    for (const Value& element : *array) {
        Read<T> read = reader(element);
        if (!read) return std::unexpected(std::move(read).error());
        out.push_back(std::move(*read));
    }
    return out;
}

template <class T>
struct Codec<std::vector<T>> {
    static Read<std::vector<T>> read(const Value& value) { return read_sequence<T>(value, &Codec<T>::read); }
    static void write(Writer& writer, const std::vector<T>& value) {
        writer.begin_array();
        for (const T& element : value) Codec<T>::write(writer, element);
        writer.end_array();
    }
};

// Exactly N elements. Too few: "invalid length {count}, expected an array of
// length N"; too many: "invalid length {count}, expected {too_many}" (serde
// says "fewer elements in array", or elements_in_sequence(N) inside an
// internally tagged union).
template <class T, std::size_t N, class Reader>
[[nodiscard]] Read<std::array<T, N>> read_fixed_array(const Value& value, Reader reader,
                                                      std::string_view too_many = "fewer elements in array") {
    const std::string expecting = "an array of length " + std::to_string(N);
    const Array* array = value.as_array();
    if (!array) return std::unexpected(invalid_type(value, expecting));
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        if (i == array->size()) return std::unexpected(invalid_length(i, expecting));
        Read<T> read = reader((*array)[i]);
        if (!read) return std::unexpected(std::move(read).error());
        out[i] = std::move(*read);
    }
    if (array->size() > N) return std::unexpected(invalid_length(array->size(), too_many));
    return out;
}

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static Read<std::array<T, N>> read(const Value& value) { return read_fixed_array<T, N>(value, &Codec<T>::read); }
    static void write(Writer& writer, const std::array<T, N>& value) {
        writer.begin_array();
        for (const T& element : value) Codec<T>::write(writer, element);
        writer.end_array();
    }
};

// A string-keyed map, written with its keys in byte order.
template <class T>
struct Codec<std::map<std::string, T>> {
    static Read<std::map<std::string, T>> read(const Value& value) {
        const Object* object = value.as_object();
        if (!object) return std::unexpected(invalid_type(value, "a map"));
        std::map<std::string, T> out;
        for (const Member& member : *object) {
            Read<T> read = Codec<T>::read(member.value);
            if (!read) return std::unexpected(std::move(read).error());
            out.emplace(member.key, std::move(*read));
        }
        return out;
    }
    static void write(Writer& writer, const std::map<std::string, T>& value) {
        writer.begin_object();
        for (const auto& [key, element] : value) write_member(writer, key, element);
        writer.end_object();
    }
};

namespace detail {
Value reparse_written(const std::string& compact);
}

template <class T>
Value to_value(const T& value) {
    std::string out;
    Writer writer(out, Layout::compact);
    Codec<T>::write(writer, value);
    return detail::reparse_written(out);
}

}  // namespace pavix::json
