#include "updates/semver.h"

#include <gtest/gtest.h>

namespace pavix::app {
namespace {

TEST(SemanticVersion, ReadsOnlyWhatSemVerWrites) {
    const auto full = parse_semantic_version("1.20.3-rc.1-x+build.007");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->major, 1u);
    EXPECT_EQ(full->minor, 20u);
    EXPECT_EQ(full->patch, 3u);
    EXPECT_EQ(full->pre, "rc.1-x");
    EXPECT_EQ(full->build, "build.007");
    EXPECT_EQ(full->to_string(), "1.20.3-rc.1-x+build.007");
    EXPECT_EQ(parse_semantic_version("18446744073709551615.0.0")->major, 18446744073709551615ull);

    for (const char* bad :
         {"", "1", "1.0", "1.0.0.0", "v1.0.0", " 1.0.0", "1.0.0 ", "01.0.0", "1.00.0", "1.0.0-", "1.0.0+", "1.0.0-01",
          "1.0.0-a..b", "1.0.0+a..b", "1.0.0-a_b", "1.0.x", "18446744073709551616.0.0", "-1.0.0"})
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
    EXPECT_EQ(without_leading_v("vv1.0.3"), "1.0.3");
    EXPECT_EQ(without_leading_v("V1.0.3"), "V1.0.3");
}

TEST(SemanticVersion, OrdersByPrecedenceWithBuildMetadataLast) {
    // Each version sorts strictly after the one before it.
    const char* ascending[] = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
        "1.0.0-rc.1",  "1.0.0",         "1.0.0+1",          "1.0.0+01",   "1.0.0+2",      "1.0.0+10",
        "1.0.0+10.a",  "1.0.0+a",       "1.0.2-beta.1",     "1.0.2",      "1.0.3",        "1.1.0",
        "2.0.0",       "10.0.0",
    };
    for (std::size_t i = 1; i < std::size(ascending); ++i) {
        const auto lower = *parse_semantic_version(ascending[i - 1]);
        const auto higher = *parse_semantic_version(ascending[i]);
        EXPECT_LT(lower, higher) << ascending[i - 1] << " < " << ascending[i];
        EXPECT_GT(higher, lower) << ascending[i] << " > " << ascending[i - 1];
    }
    EXPECT_EQ(*parse_semantic_version("1.0.0-rc.1+b"), *parse_semantic_version("1.0.0-rc.1+b"));
}

}  // namespace
}  // namespace pavix::app
