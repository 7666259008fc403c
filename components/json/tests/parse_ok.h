#pragma once
// The value of a text the test expects to parse; a failure is reported with
// the parser's error and answers null.

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "pavix/json/parse.h"

namespace pavix::json::fixtures {

inline Value parse_ok(std::string_view text) {
    auto value = parse_json_value(text);
    EXPECT_TRUE(value.has_value()) << text << ": " << (value ? "" : value.error().to_string());
    return value ? std::move(*value) : Value();
}

}  // namespace pavix::json::fixtures
