#pragma once
// The asynchronous runtime: a pool of worker threads for command tasks and a
// separate blocking pool for work that may hold a thread for long (recording
// start, screenshot retakes), so it never starves the workers.

#include <cstddef>
#include <functional>
#include <memory>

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

    boost::asio::thread_pool& workers() { return *workers_; }

    // Waits for every queued task, then stops the pools.
    void shutdown();

private:
    std::unique_ptr<boost::asio::thread_pool> workers_;
    std::unique_ptr<boost::asio::thread_pool> blocking_;
};

}  // namespace pavix::framework
