#pragma once
// The one text form of every time that a library stores or the page is
// answered with ("createdAt", "updatedAt", "since", "deletedAt" …):
// 2024-05-01T09:30:00.250Z, always UTC, always 24 characters. Its fixed form
// is what lets the store sort time stamps as plain text.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace pavix::library {

// A date-time with nanoseconds, as the wall clock shows it at some offset
// from UTC. Seconds are 64-bit, so every year from 0 to 9999 fits.
struct DateTime {
    std::chrono::local_seconds local{};  // the wall-clock time at `offset`
    std::uint32_t nanosecond = 0;        // within the second: 0 to 999,999,999
    std::chrono::minutes offset{0};      // local time = UTC + offset

    [[nodiscard]] static DateTime from_utc(std::chrono::sys_seconds utc, std::uint32_t nanosecond = 0) noexcept {
        return {.local = std::chrono::local_seconds(utc.time_since_epoch()), .nanosecond = nanosecond, .offset = {}};
    }
};

struct TimestampFormatError {
    std::string message;
};

// The current UTC date-time from the system's precise clock.
[[nodiscard]] DateTime now_utc() noexcept;

// The time-stamp text of a date-time, converted to UTC first. Milliseconds are
// cut, not rounded (.999999999 gives .999). Fails when the UTC year lies
// outside 0 to 9999 or the nanoseconds are out of range.
[[nodiscard]] std::expected<std::string, TimestampFormatError> format_timestamp(const DateTime& time);

// format_timestamp(now_utc()), or the empty text should that fail.
[[nodiscard]] std::string now_timestamp_text();

}  // namespace pavix::library
