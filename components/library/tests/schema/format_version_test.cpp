#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "pavix/library/schema/field_checks.h"

namespace pavix::library {
namespace {

TEST(ClassifyFormatVersion, OnlyUnsignedIntegersCount) {
    struct Case {
        std::string_view text;
        FormatVersion expected;
    };
    const Case cases[] = {
        {"1", FormatVersion::current},    {"2", FormatVersion::newer},     {"7", FormatVersion::newer},
        {"0", FormatVersion::invalid},    {"-1", FormatVersion::invalid},  {"1.0", FormatVersion::invalid},
        {"1e0", FormatVersion::invalid},  {"-0", FormatVersion::invalid},  {"\"1\"", FormatVersion::invalid},
        {"null", FormatVersion::invalid}, {"[1]", FormatVersion::invalid}, {"true", FormatVersion::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = json::parse_json_value(c.text);
        ASSERT_TRUE(value);
        EXPECT_EQ(classify_format_version(&*value), c.expected);
    }
    EXPECT_EQ(classify_format_version(nullptr), FormatVersion::invalid);
}

}  // namespace
}  // namespace pavix::library
