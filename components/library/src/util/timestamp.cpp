#include "pavix/library/util/timestamp.h"

#include <fmt/format.h>

#include <ctime>

#include "pavix/base/saturating.h"

namespace pavix::library {

namespace {

using namespace std::chrono;

// The first second of the year 0 and of the year 10000, in seconds since 1970.
constexpr std::int64_t kFirstSecond = sys_seconds(sys_days(year{0} / January / 1)).time_since_epoch().count();
constexpr std::int64_t kEndSecond = sys_seconds(sys_days(year{10000} / January / 1)).time_since_epoch().count();

}  // namespace

DateTime now_utc() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return DateTime::from_utc(sys_seconds(seconds(now.tv_sec)), static_cast<std::uint32_t>(now.tv_nsec));
}

std::expected<std::string, TimestampFormatError> format_timestamp(const DateTime& time) {
    if (time.nanosecond > 999'999'999) {
        return std::unexpected(TimestampFormatError{"the nanoseconds lie outside one second"});
    }
    const std::int64_t offset_seconds = duration_cast<seconds>(time.offset).count();
    const std::int64_t utc = base::saturating_sub(time.local.time_since_epoch().count(), offset_seconds);
    if (utc < kFirstSecond || utc >= kEndSecond) {
        return std::unexpected(TimestampFormatError{"the year lies outside 0 to 9999"});
    }
    const sys_seconds instant{seconds(utc)};
    const sys_days day = floor<days>(instant);
    const year_month_day date(day);
    const hh_mm_ss clock(instant - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count(), time.nanosecond / 1'000'000);
}

std::string now_timestamp_text() {
    auto text = format_timestamp(now_utc());
    return text ? std::move(*text) : std::string();
}

}  // namespace pavix::library
