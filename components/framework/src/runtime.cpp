#include "pavix/framework/runtime.h"

#include <spdlog/spdlog.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <exception>

namespace pavix::framework {
namespace {

std::function<void()> guarded(std::function<void()> task) {
    return [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            spdlog::error("an asynchronous task failed: {}", e.what());
        } catch (...) {
            spdlog::error("an asynchronous task failed");
        }
    };
}

}  // namespace

AsyncRuntime::AsyncRuntime(std::size_t workers, std::size_t blocking)
    : workers_(std::make_unique<boost::asio::thread_pool>(workers)),
      blocking_(std::make_unique<boost::asio::thread_pool>(blocking)) {}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

void AsyncRuntime::spawn(std::function<void()> task) { boost::asio::post(*workers_, guarded(std::move(task))); }

void AsyncRuntime::spawn_blocking(std::function<void()> task) {
    boost::asio::post(*blocking_, guarded(std::move(task)));
}

void AsyncRuntime::shutdown() {
    workers_->join();
    blocking_->join();
}

}  // namespace pavix::framework
