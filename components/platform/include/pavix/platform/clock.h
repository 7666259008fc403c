#pragma once
// The injectable clock. Every rule of the form "after 450 ms", "within 2 s"
// or "30 s later" reads time from a Clock, so tests move time forward with a
// ManualClock instead of sleeping.
//
// A Clock gives three times: the 32-bit millisecond tick that Windows stamps
// input with (it wraps after about 49.7 days; compare ticks by unsigned
// difference), a monotonic instant for deadlines, and the precise wall time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pavix::platform {

// The time base of Clock::Instant: nanoseconds since an arbitrary origin of
// the clock that produced them. Instants of two clocks do not compare.
struct MonotonicTime {
    using rep = std::int64_t;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<MonotonicTime>;
    static constexpr bool is_steady = true;
};

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using Instant = MonotonicTime::time_point;

    virtual ~Clock() = default;

    // The system tick count in milliseconds (GetTickCount on Windows).
    [[nodiscard]] virtual std::uint32_t tick_count() const noexcept = 0;
    // Monotonic time; never goes backwards.
    [[nodiscard]] virtual Instant now() const noexcept = 0;
    // The wall time, as precisely as the system gives it.
    [[nodiscard]] virtual std::chrono::system_clock::time_point system_now() const noexcept = 0;

    // Waits on `cv` until `ready()` holds or `deadline` has passed by this
    // clock; no deadline waits without a limit. `lock` holds the mutex that
    // guards what `ready` reads and that whoever makes it true notifies `cv`
    // under. Answers ready() as last seen.
    virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            std::optional<Instant> deadline, const std::function<bool()>& ready) const = 0;
};

// The instant `delay` after now, or nothing when it cannot be represented
// (callers treat that as "no limit").
[[nodiscard]] std::optional<Clock::Instant> deadline_after(const Clock& clock, Clock::Duration delay) noexcept;

// Sleeps for `duration` by the clock: on a ManualClock, until advance() has
// carried it that far.
void sleep_for(const Clock& clock, Clock::Duration duration);

// The process's real clock.
[[nodiscard]] Clock& system_clock() noexcept;

// A clock that stands still until advance() is called. Waits on it end when
// their condition holds or when an advance carries the clock past their
// deadline; they never time out on their own.
class ManualClock final : public Clock {
public:
    struct Start {
        std::uint32_t tick = 0;  // tick_count() at the origin; start near 2^32 to cross the wrap
        std::chrono::system_clock::time_point wall{std::chrono::sys_days{std::chrono::year{2024} / 3 / 1}};
    };

    ManualClock() : ManualClock(Start{}) {}
    explicit ManualClock(Start start);
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    [[nodiscard]] std::uint32_t tick_count() const noexcept override;
    [[nodiscard]] Instant now() const noexcept override;
    [[nodiscard]] std::chrono::system_clock::time_point system_now() const noexcept override;
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::optional<Instant> deadline,
                    const std::function<bool()>& ready) const override;

    // Moves time forward (a negative step is ignored) and wakes every waiter
    // so that it can look at its deadline again. Callable from any thread.
    void advance(Duration step);
    // Time since the origin.
    [[nodiscard]] Duration elapsed() const noexcept;
    // How many threads wait with a deadline right now (tests use it to know
    // that a waiter has taken its deadline before they move time).
    [[nodiscard]] std::size_t waiters() const;
    // The earliest deadline still ahead among them; nothing when none is.
    [[nodiscard]] std::optional<Instant> earliest_deadline() const;
    // Blocks (in real time, at most `limit`) until at least `count` threads
    // wait for a deadline still ahead (one that has passed is a thread about
    // to wake); answers whether they do.
    bool wait_for_waiters(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
        Instant deadline;
    };

    Start start_;
    mutable std::mutex time_mutex_;
    Duration elapsed_{0};  // guarded by time_mutex_
    // Lock order: waiters_mutex_ before a waiter's own mutex, never the reverse.
    mutable std::mutex waiters_mutex_;
    mutable std::condition_variable waiters_changed_;
    mutable std::vector<const Waiter*> waiters_;
};

}  // namespace pavix::platform
