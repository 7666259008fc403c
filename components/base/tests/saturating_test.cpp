#include "pavix/base/saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pavix::base {
namespace {

TEST(SaturatingCast, ClampsFloatsInsteadOfOverflowing) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(saturating_cast<std::int32_t>(1e300), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturating_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturating_cast<std::int32_t>(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(saturating_cast<std::int32_t>(-2.9), -2);
    EXPECT_EQ(saturating_cast<std::uint32_t>(-5.0), 0u);
    EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturating_cast<std::uint64_t>(1.8446744073709552e19), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturating_cast<std::int32_t>(2147483647.0f), std::numeric_limits<std::int32_t>::max());
}

TEST(SaturatingArithmetic, StopsAtTheEdges) {
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(saturating_add(max, 1), max);
    EXPECT_EQ(saturating_add(min, -1), min);
    EXPECT_EQ(saturating_sub(min, 1), min);
    EXPECT_EQ(saturating_mul(max, -2), min);
    EXPECT_EQ(saturating_mul(std::uint32_t{1} << 31, 2u), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(saturating_cast<std::int8_t>(300), 127);
    EXPECT_EQ(saturating_cast<std::uint8_t>(-1), 0);
}

}  // namespace
}  // namespace pavix::base
