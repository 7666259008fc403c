#include <chrono>
#include <ctime>

#include "pavix/platform/clock.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pavix::platform {
namespace {

class SystemClock final : public Clock {
public:
    std::uint32_t tick_count() const noexcept override {
#ifdef _WIN32
        return static_cast<std::uint32_t>(::GetTickCount64());
#else
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                          static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u);
#endif
    }

    Instant now() const noexcept override {
        return Instant{std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch())};
    }

    std::chrono::system_clock::time_point system_now() const noexcept override {
#ifdef _WIN32
        // FILETIME counts 100 ns steps since 1601; the Unix epoch is 11644473600 s later.
        FILETIME ft{};
        ::GetSystemTimePreciseAsFileTime(&ft);
        const auto ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        const auto since_1970 = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>(
            static_cast<std::int64_t>(ticks) - 116444736000000000LL);
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(since_1970));
#else
        return std::chrono::system_clock::now();
#endif
    }

    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::optional<Instant> deadline,
                    const std::function<bool()>& ready) const override {
        if (!deadline) {
            cv.wait(lock, ready);
            return true;
        }
        const auto until = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline->time_since_epoch()));
        return cv.wait_until(lock, until, ready);
    }
};

}  // namespace

Clock& system_clock() noexcept {
    static SystemClock clock;
    return clock;
}

}  // namespace pavix::platform
