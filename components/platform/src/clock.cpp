#include "pavix/platform/clock.h"

#include <algorithm>
#include <limits>

namespace pavix::platform {

std::optional<Clock::Instant> deadline_after(const Clock& clock, Clock::Duration delay) noexcept {
    const auto now = clock.now().time_since_epoch().count();
    std::int64_t sum = 0;
    if (__builtin_add_overflow(now, delay.count(), &sum)) return std::nullopt;
    return Clock::Instant{Clock::Duration{sum}};
}

void sleep_for(const Clock& clock, Clock::Duration duration) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    (void)clock.wait_until(lock, cv, deadline_after(clock, duration), [] { return false; });
}

ManualClock::ManualClock(Start start) : start_(start) {}

std::uint32_t ManualClock::tick_count() const noexcept {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count();
    return static_cast<std::uint32_t>(start_.tick + static_cast<std::uint64_t>(ms));
}

Clock::Instant ManualClock::now() const noexcept { return Instant{elapsed()}; }

std::chrono::system_clock::time_point ManualClock::system_now() const noexcept {
    return start_.wall + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed());
}

Clock::Duration ManualClock::elapsed() const noexcept {
    std::scoped_lock lock(time_mutex_);
    return elapsed_;
}

std::size_t ManualClock::waiters() const {
    std::scoped_lock lock(waiters_mutex_);
    return waiters_.size();
}

std::optional<Clock::Instant> ManualClock::earliest_deadline() const {
    const Instant now = this->now();
    std::scoped_lock lock(waiters_mutex_);
    std::optional<Instant> earliest;
    for (const Waiter* waiter : waiters_)
        if (waiter->deadline > now && (!earliest || waiter->deadline < *earliest)) earliest = waiter->deadline;
    return earliest;
}

bool ManualClock::wait_for_waiters(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(waiters_mutex_);
    return waiters_changed_.wait_for(lock, limit, [&] {
        const Instant now = this->now();
        return static_cast<std::size_t>(std::count_if(waiters_.begin(), waiters_.end(),
                                                      [&](const Waiter* w) { return w->deadline > now; })) >= count;
    });
}

void ManualClock::advance(Duration step) {
    if (step <= Duration::zero()) return;
    {
        std::scoped_lock lock(time_mutex_);
        elapsed_ = step > Duration::max() - elapsed_ ? Duration::max() : elapsed_ + step;
    }
    std::scoped_lock lock(waiters_mutex_);
    for (const Waiter* waiter : waiters_) {
        // Taking the waiter's mutex orders this notify after its last check
        // of the deadline, so the wake-up cannot fall between check and wait.
        std::scoped_lock waiter_lock(*waiter->mutex);
        waiter->cv->notify_all();
    }
}

bool ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                             std::optional<Instant> deadline, const std::function<bool()>& ready) const {
    if (ready()) return true;
    if (!deadline) {
        cv.wait(lock, ready);
        return true;
    }
    const Waiter self{lock.mutex(), &cv, *deadline};
    // Registering needs waiters_mutex_, which must not be taken while holding
    // the caller's mutex (advance() takes them the other way round).
    lock.unlock();
    {
        std::scoped_lock registry(waiters_mutex_);
        waiters_.push_back(&self);
        waiters_changed_.notify_all();
    }
    lock.lock();
    while (!ready() && now() < *deadline) cv.wait(lock);
    const bool result = ready();
    lock.unlock();
    {
        std::scoped_lock registry(waiters_mutex_);
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
    }
    lock.lock();
    return result || ready();
}

}  // namespace pavix::platform
