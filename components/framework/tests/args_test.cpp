#include "pavix/framework/args.h"

#include <gtest/gtest.h>

#include "pavix/json/parse.h"

namespace pavix::framework {
namespace {

Invoke call_with(std::string_view json_text) {
    return Invoke{"some_command", "main", JsonArgs{*json::parse_json_value(json_text)}, Responder{}, nullptr};
}

TEST(ArgumentReader, NullableKeysReadMissingAndNullAsEmpty) {
    const auto call = call_with(R"({"page":"home","name":null})");
    EXPECT_EQ(*arg<std::string>(call, "page"), "home");
    EXPECT_EQ(*arg<std::optional<std::string>>(call, "name"), std::nullopt);
    EXPECT_EQ(*arg<std::optional<std::string>>(call_with(R"({"page":"x"})"), "name"), std::nullopt);
    EXPECT_EQ(arg<std::string>(call_with(R"({"name":"x"})"), "page").error(),
              "command some_command missing required key page");
    EXPECT_EQ(arg<std::optional<std::string>>(call_with(R"({"name":5})"), "name").error(),
              "invalid args `name` for command `some_command`: invalid type: integer `5`, expected a string");
}

TEST(ArgumentReader, NamesTheUnexpectedValue) {
    struct Case {
        const char* json;
        std::string error;
    };
    const Case cases[] = {
        {R"({"k":"a\"b"})", R"(invalid type: string "a\"b", expected a boolean)"},
        {R"({"k":-3})", "invalid type: integer `-3`, expected a boolean"},
        {R"({"k":1.5})", "invalid type: floating point `1.5`, expected a boolean"},
        {R"({"k":[true]})", "invalid type: sequence, expected a boolean"},
        {R"({"k":{}})", "invalid type: map, expected a boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(arg<bool>(call_with(c.json), "k").error(), "invalid args `k` for command `some_command`: " + c.error);
    }
    EXPECT_EQ(arg<std::uint32_t>(call_with(R"({"k":4294967296})"), "k").error(),
              "invalid args `k` for command `some_command`: invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(*arg<double>(call_with(R"({"k":2})"), "k"), 2.0);
}

TEST(ArgumentReader, RefusesKeysOfARawBody) {
    const Invoke call{"privacy_ocr", "main", RawBody{"bytes", {{"x-areas", "[]"}}}, Responder{}, nullptr};
    EXPECT_EQ(arg<std::optional<std::string>>(call, "areas").error(),
              "command privacy_ocr expected a value for key areas but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace pavix::framework
