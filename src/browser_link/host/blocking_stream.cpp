#include "browser_link/host/blocking_stream.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace pavix::app {

namespace asio = boost::asio;

struct BlockingWorker::Shared {
    Shared(const asio::any_io_executor& executor, BlockingCall call) : executor(executor), call(std::move(call)) {}

    const asio::any_io_executor executor;
    const BlockingCall call;

    std::mutex mutex;
    std::condition_variable asked;
    std::vector<std::uint8_t> buffer;  // the helper's while a call is pending
    bool pending = false;              // a call was asked for and its result not yet taken
    std::optional<LinkResult<std::size_t>> result;
    // Set, under the mutex, by the worker's destructor on the runtime's
    // thread: from then on the helper never touches the runtime again.
    bool abandoned = false;

    // The runtime's thread only.
    asio::steady_timer* wake = nullptr;
};

BlockingWorker::BlockingWorker(const asio::any_io_executor& executor, BlockingCall call)
    : shared_(std::make_shared<Shared>(executor, std::move(call))),
      wake_(std::make_unique<asio::steady_timer>(executor, asio::steady_timer::time_point::max())) {
    shared_->wake = wake_.get();
}

BlockingWorker::~BlockingWorker() {
    shared_->wake = nullptr;
    std::scoped_lock lock(shared_->mutex);
    shared_->abandoned = true;
    shared_->asked.notify_all();
}

void BlockingWorker::cancel() {
    cancelled_ = true;
    wake_->cancel();
}

asio::awaitable<LinkResult<std::size_t>> BlockingWorker::run(std::vector<std::uint8_t>& buffer) {
    if (cancelled_) co_return std::unexpected(LinkError::cancelled());
    if (!started_) {
        std::optional<LinkError> not_started;
        try {
            std::thread([shared = shared_] { run_helper(shared); }).detach();
        } catch (const std::system_error& e) {
            not_started = LinkError{LinkErrorKind::other, e.what()};
        }
        if (not_started) co_return std::unexpected(std::move(*not_started));
        started_ = true;
    }
    {
        std::scoped_lock lock(shared_->mutex);
        shared_->buffer = std::move(buffer);
        shared_->pending = true;
        shared_->result.reset();
    }
    shared_->asked.notify_one();

    for (;;) {
        std::optional<LinkResult<std::size_t>> result;
        {
            std::scoped_lock lock(shared_->mutex);
            if (shared_->result) {
                result = std::move(shared_->result);
                shared_->result.reset();
                shared_->pending = false;
                buffer = std::move(shared_->buffer);
            }
        }
        if (result) co_return std::move(*result);
        // The helper keeps the call (and the buffer) to itself.
        if (cancelled_) co_return std::unexpected(LinkError::cancelled());
        boost::system::error_code ignored;
        co_await wake_->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
}

void BlockingWorker::run_helper(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->asked.wait(lock, [&] { return shared->abandoned || (shared->pending && !shared->result); });
        if (shared->abandoned) return;
        std::vector<std::uint8_t> buffer = std::move(shared->buffer);
        lock.unlock();
        LinkResult<std::size_t> result = shared->call(buffer);
        lock.lock();
        shared->buffer = std::move(buffer);
        shared->result = std::move(result);
        if (shared->abandoned) return;
        // The runtime is still there: the worker's destructor, which comes
        // before the runtime's, has not yet run.
        asio::post(shared->executor, [shared] {
            if (shared->wake) shared->wake->cancel();
        });
    }
}

BlockingLinkReader::BlockingLinkReader(const asio::any_io_executor& executor, BlockingCall read)
    : worker_(executor, std::move(read)) {}

asio::awaitable<LinkResult<std::size_t>> BlockingLinkReader::read_some(std::span<std::uint8_t> into) {
    buffer_.resize(into.size());
    auto got = co_await worker_.run(buffer_);
    if (got) std::copy_n(buffer_.begin(), std::min(*got, into.size()), into.begin());
    co_return got;
}

BlockingLinkWriter::BlockingLinkWriter(const asio::any_io_executor& executor, BlockingCall write)
    : worker_(executor, std::move(write)) {}

asio::awaitable<LinkResult<std::size_t>> BlockingLinkWriter::write_some(std::span<const std::uint8_t> bytes) {
    buffer_.assign(bytes.begin(), bytes.end());
    auto wrote = co_await worker_.run(buffer_);
    co_return wrote;
}

}  // namespace pavix::app
