#pragma once
// JSON fixtures for the document tests: text in, parsed value out, and a few
// builders for texts too long to write out.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "pavix/json/parse.h"
#include "pavix/json/read.h"
#include "pavix/json/value.h"

namespace pavix::library::testing {

// The parsed value; a fixture that does not parse fails the test.
inline json::Value parse(std::string_view text) {
    auto value = json::parse_json_value(text);
    if (!value) {
        ADD_FAILURE() << "fixture does not parse: " << value.error().to_string() << "\n" << text;
        return {};
    }
    return std::move(*value);
}

// A file of the component's tests/data folder, byte for byte.
inline std::string read_data_file(std::string_view name) {
    std::ifstream file(std::string(PAVIX_TEST_DATA_DIR) + "/" + std::string(name), std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot read " << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// `count` copies of `element` joined by commas, to put between brackets.
inline std::string list_of(std::string_view element, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += element;
    }
    return out;
}

// The reader's message, to compare with the expected one.
template <class T>
std::string error_of(const json::Read<T>& read) {
    return read ? std::string("(no error)") : read.error().message;
}

// A typed value written by its codec in the compact form.
template <class T>
std::string compact(const T& value) {
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    json::write_value(writer, value);
    return out;
}

// Characters with known sizes: U+00E9 (2 bytes, 1 unit), U+20AC (3 bytes,
// 1 unit), U+1F600 (4 bytes, 2 units).
inline constexpr std::string_view kTwoByte = "\xc3\xa9";
inline constexpr std::string_view kEuro = "\xe2\x82\xac";
inline constexpr std::string_view kAstral = "\xf0\x9f\x98\x80";

}  // namespace pavix::library::testing
