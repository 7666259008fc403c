#pragma once
// A value that can only be reached while its mutex is held.

#include <mutex>
#include <utility>

namespace pavix::platform {

template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Runs `f` with the value under the lock and answers what it answers.
    // Keep `f` short: copy in or out, never wait or call back into other code.
    template <class F>
    decltype(auto) with(F&& f) {
        std::scoped_lock lock(mutex_);
        return std::forward<F>(f)(value_);
    }
    template <class F>
    decltype(auto) with(F&& f) const {
        std::scoped_lock lock(mutex_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace pavix::platform
