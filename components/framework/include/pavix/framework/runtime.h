#pragma once
// The asynchronous runtime: a pool of worker threads for command tasks and a
// separate blocking pool for work that may hold a thread for long (recording
// start, screenshot retakes), so it never starves the workers.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace boost::asio {
class thread_pool;
}  // namespace boost::asio

namespace pavix::framework {

class AsyncRuntime {
public:
    explicit AsyncRuntime(std::size_t workers = 4, std::size_t blocking = 8);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Runs the task detached on a worker. A task that throws is caught and
    // logged; it never takes the runtime down.
    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> task);
    // A page call's task, run on a worker as spawn() runs it while calls are
    // taken. One still waiting for a worker when calls close never runs:
    // `turned_away` runs in its place (and answers the call), then and
    // there, however long the workers stay busy.
    void spawn_call(std::function<void()> task, std::function<void()> turned_away);
    // From now on no call that has not started runs: those waiting for a
    // worker are turned away now, on the calling thread. Tasks under way,
    // and what they hand on with spawn() or spawn_blocking(), go on.
    void close_calls();

    // Tasks running now, on either pool.
    [[nodiscard]] std::size_t running() const;
    // Waits, at most `limit`, until no task runs; answers whether none does.
    bool wait_until_idle(std::chrono::milliseconds limit);

    boost::asio::thread_pool& workers() { return *workers_; }

    // Waits for every queued task, then stops the pools.
    void shutdown();

private:
    // A call waiting for a worker: run by the worker that takes it, or
    // turned away when calls close, whichever claims it first.
    struct WaitingCall {
        std::function<void()> turned_away;
        std::atomic<bool> claimed{false};
    };

    std::function<void()> counted(std::function<void()> task);

    std::unique_ptr<boost::asio::thread_pool> workers_;
    std::unique_ptr<boost::asio::thread_pool> blocking_;
    std::atomic<bool> calls_closed_{false};
    std::mutex waiting_mutex_;
    std::list<std::shared_ptr<WaitingCall>> waiting_;  // guarded by waiting_mutex_
    mutable std::mutex running_mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;  // guarded by running_mutex_
};

}  // namespace pavix::framework
