#pragma once
// Fixtures for the document tests: JSON text in, parsed value out; builders
// for texts too long to write out; the outcome of a check against the
// message expected; golden files.

#include <gtest/gtest.h>

#include <expected>
#include <fstream>
#include <optional>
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

// A check that must answer `message`, or pass when there is none.
template <class T>
void expect_outcome(const std::expected<T, std::string>& result, const std::optional<std::string>& message) {
    if (message) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), *message);
    } else {
        EXPECT_TRUE(result.has_value()) << result.error();
    }
}

// The data file `input` passes `parse`, is written by `write` as the data
// file `written` byte for byte, and that reads back as the same record.
template <class Parse, class Write>
void expect_golden_round_trip(std::string_view input, std::string_view written, Parse parse, Write write) {
    const auto document = parse(testing::parse(read_data_file(input)));
    ASSERT_TRUE(document.has_value()) << document.error();
    const std::string bytes = write(*document);
    EXPECT_EQ(bytes, read_data_file(written));
    const auto again = parse(testing::parse(bytes));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *document);
}

// Characters with known sizes: U+00E9 (2 bytes, 1 unit), U+20AC (3 bytes,
// 1 unit), U+1F600 (4 bytes, 2 units).
inline constexpr std::string_view kTwoByte = "\xc3\xa9";
inline constexpr std::string_view kEuro = "\xe2\x82\xac";
inline constexpr std::string_view kAstral = "\xf0\x9f\x98\x80";

// A text as a JSON string, for texts that need no escaping.
inline std::string as_json_string(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace pavix::library::testing
