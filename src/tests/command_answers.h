#pragma once
// Reading command answers in tests: a value's JSON text, a CommandError, or
// the framework's own failure text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pavix/framework/invoke.h"
#include "pavix/json/write.h"
#include "system/command_error.h"

namespace pavix::app::testing {

inline void expect_value(const framework::Answer& answer, std::string_view json) {
    EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
    EXPECT_EQ(answer.body, json);
}

inline void expect_command_error(const framework::Answer& answer, std::string_view code, std::string_view message) {
    EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
    EXPECT_EQ(answer.body, json::to_json_compact(command_error_to_json({code, std::string(message)})));
}

inline void expect_framework_error(const framework::Answer& answer, std::string_view text) {
    EXPECT_EQ(answer.kind, framework::Answer::Kind::error_text) << answer.body;
    EXPECT_EQ(answer.body, text);
}

// A JSON string literal of the text, for building arguments.
inline std::string json_text(std::string_view text) { return json::to_json_compact(json::Value(text)); }

}  // namespace pavix::app::testing
