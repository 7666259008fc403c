#include "pavix/library/util/timestamp.h"

#include <gtest/gtest.h>

namespace pavix::library {
namespace {

using namespace std::chrono;

DateTime at(local_days day, seconds time_of_day, std::uint32_t nanosecond, minutes offset) {
    return {.local = local_seconds(day) + time_of_day, .nanosecond = nanosecond, .offset = offset};
}

TEST(FormatTimestamp, CutsToMillisecondsAndWritesUtc) {
    struct Case {
        DateTime time;
        std::string_view text;
    };
    const Case cases[] = {
        {at(local_days(2024y / May / 1), 9h + 30min, 250'999'999, 0min), "2024-05-01T09:30:00.250Z"},
        {at(local_days(2024y / May / 1), 12h, 999'999'999, 0min), "2024-05-01T12:00:00.999Z"},
        {at(local_days(2024y / May / 1), 11h + 30min, 250'000'000, 2h), "2024-05-01T09:30:00.250Z"},
        {at(local_days(2024y / December / 31), 20h, 0, -5h - 30min), "2025-01-01T01:30:00.000Z"},
        {at(local_days(1969y / December / 31), 23h + 59min + 59s, 500'000'000, 0min), "1969-12-31T23:59:59.500Z"},
        {at(local_days(0y / January / 1), 0s, 0, 0min), "0000-01-01T00:00:00.000Z"},
        {at(local_days(9999y / December / 31), 23h + 59min + 59s, 999'999'999, 0min), "9999-12-31T23:59:59.999Z"},
        {at(local_days(10000y / January / 1), 1h, 0, 2h), "9999-12-31T23:00:00.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto text = format_timestamp(c.time);
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, c.text);
    }
}

TEST(FormatTimestamp, FailsOutsideTheYearsItCanWrite) {
    const DateTime cases[] = {
        at(local_days(10000y / January / 1), 0s, 0, 0min),
        at(local_days(-1y / December / 31), 23h, 0, 0min),
        at(local_days(0y / January / 1), 1h, 0, 2h),  // 22:00 of the year -1 in UTC
        at(local_days(2024y / May / 1), 0s, 1'000'000'000, 0min),
        {.local = local_seconds::max(), .nanosecond = 0, .offset = -1h},
    };
    for (const auto& c : cases) EXPECT_FALSE(format_timestamp(c));
}

TEST(FormatTimestamp, TheCurrentTimeIsAlways24Characters) {
    const std::string now = now_timestamp_text();
    EXPECT_EQ(now.size(), 24u);
    EXPECT_EQ(now.back(), 'Z');
    EXPECT_EQ(format_timestamp(now_utc()).value().substr(0, 4), now.substr(0, 4));
}

}  // namespace
}  // namespace pavix::library
