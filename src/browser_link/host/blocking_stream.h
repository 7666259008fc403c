#pragma once
// A reader and a writer over calls that block (standard input and output:
// anonymous pipes on Windows cannot be driven by the I/O driver). Each call
// runs on a helper thread of the stream's own while the runtime goes on with
// other work, and its result comes back on the runtime's thread.
//
// A call still blocked when its stream goes (a browser that keeps its end
// open and silent) is left to the helper thread. That thread is detached and
// holds nothing of the runtime, so it never keeps the process alive: host
// mode ends when the relay does.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <vector>

#include "browser_link/protocol/link_frame.h"

namespace pavix::app {

// One blocking system call on a buffer: a read fills it and answers the bytes
// read (0 at the end of the input); a write sends from it and answers the
// bytes written.
using BlockingCall = std::function<LinkResult<std::size_t>(std::span<std::uint8_t>)>;

// Runs one call at a time on its helper thread (started with the first call).
class BlockingWorker {
public:
    BlockingWorker(const boost::asio::any_io_executor& executor, BlockingCall call);
    ~BlockingWorker();
    BlockingWorker(const BlockingWorker&) = delete;
    BlockingWorker& operator=(const BlockingWorker&) = delete;

    // Runs the call on `buffer`, which is the helper's until the result is
    // back and is then handed back with the bytes the call left in it.
    [[nodiscard]] boost::asio::awaitable<LinkResult<std::size_t>> run(std::vector<std::uint8_t>& buffer);
    // Ends a run that waits with LinkError::cancelled (the call itself goes
    // on unseen); every later run fails the same way.
    void cancel();

private:
    struct Shared;
    static void run_helper(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<boost::asio::steady_timer> wake_;  // cancelled when a result is back
    bool started_ = false;
    bool cancelled_ = false;
};

class BlockingLinkReader final : public LinkReader {
public:
    BlockingLinkReader(const boost::asio::any_io_executor& executor, BlockingCall read);
    [[nodiscard]] boost::asio::awaitable<LinkResult<std::size_t>> read_some(std::span<std::uint8_t> into) override;
    void cancel() override { worker_.cancel(); }

private:
    BlockingWorker worker_;
    std::vector<std::uint8_t> buffer_;
};

class BlockingLinkWriter final : public LinkWriter {
public:
    BlockingLinkWriter(const boost::asio::any_io_executor& executor, BlockingCall write);
    [[nodiscard]] boost::asio::awaitable<LinkResult<std::size_t>> write_some(
        std::span<const std::uint8_t> bytes) override;
    // The call writes straight to the system: nothing is held back.
    [[nodiscard]] boost::asio::awaitable<LinkResult<void>> flush() override { co_return LinkResult<void>(); }
    void cancel() override { worker_.cancel(); }

private:
    BlockingWorker worker_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace pavix::app
