#include "pavix/framework/runtime.h"

#include <spdlog/spdlog.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <exception>

namespace pavix::framework {
namespace {

void run_guarded(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        spdlog::error("an asynchronous task failed: {}", e.what());
    } catch (...) {
        spdlog::error("an asynchronous task failed");
    }
}

}  // namespace

AsyncRuntime::AsyncRuntime(std::size_t workers, std::size_t blocking)
    : workers_(std::make_unique<boost::asio::thread_pool>(workers)),
      blocking_(std::make_unique<boost::asio::thread_pool>(blocking)) {}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

// The task as a pool runs it: guarded, and counted while it runs. What it
// captured goes before it counts as done.
std::function<void()> AsyncRuntime::counted(std::function<void()> task) {
    return [this, task = std::move(task)]() mutable {
        {
            std::scoped_lock lock(running_mutex_);
            ++running_;
        }
        run_guarded(task);
        task = nullptr;
        std::scoped_lock lock(running_mutex_);
        if (--running_ == 0) idle_.notify_all();
    };
}

void AsyncRuntime::spawn(std::function<void()> task) { boost::asio::post(*workers_, counted(std::move(task))); }

void AsyncRuntime::spawn_blocking(std::function<void()> task) {
    boost::asio::post(*blocking_, counted(std::move(task)));
}

void AsyncRuntime::spawn_call(std::function<void()> task, std::function<void()> turned_away) {
    auto waiting = std::make_shared<WaitingCall>();
    waiting->turned_away = std::move(turned_away);
    std::unique_lock lock(waiting_mutex_);
    if (calls_closed_.load()) {
        lock.unlock();
        if (waiting->turned_away) waiting->turned_away();
        return;
    }
    const auto place = waiting_.insert(waiting_.end(), waiting);
    lock.unlock();
    spawn([this, waiting, place, task = std::move(task)] {
        if (waiting->claimed.exchange(true)) return;  // turned away already
        bool closed = false;
        {
            std::scoped_lock taken(waiting_mutex_);
            // Once calls closed, the list it was in went to close_calls().
            closed = calls_closed_.load();
            if (!closed) waiting_.erase(place);
        }
        if (!closed)
            task();
        else if (waiting->turned_away)
            waiting->turned_away();
    });
}

void AsyncRuntime::close_calls() {
    std::list<std::shared_ptr<WaitingCall>> turned;
    {
        std::scoped_lock lock(waiting_mutex_);
        calls_closed_.store(true);
        turned.swap(waiting_);
    }
    for (const auto& waiting : turned)
        if (!waiting->claimed.exchange(true) && waiting->turned_away) waiting->turned_away();
}

std::size_t AsyncRuntime::running() const {
    std::scoped_lock lock(running_mutex_);
    return running_;
}

bool AsyncRuntime::wait_until_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(running_mutex_);
    return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

void AsyncRuntime::shutdown() {
    workers_->join();
    blocking_->join();
}

}  // namespace pavix::framework
