#pragma once
// In-memory link streams for the link's tests and its fuzz target: a reader
// over fixed bytes and a writer whose answers can be scripted call by call,
// and a way to run one awaitable to its end on a runtime of its own.

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <deque>
#include <exception>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "browser_link/protocol/link_frame.h"

namespace pavix::app::testing {

// Bytes given as text.
inline std::vector<std::uint8_t> link_test_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A frame as it travels: the 4-byte little-endian length, then the body.
inline std::vector<std::uint8_t> frame_of(std::uint32_t length, std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> frame;
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

inline std::vector<std::uint8_t> frame_of(std::span<const std::uint8_t> body) {
    return frame_of(static_cast<std::uint32_t>(body.size()), body);
}

// Byte runs (frames, mostly) one after another.
inline std::vector<std::uint8_t> joined_bytes(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Reads the bytes in pieces of at most `piece` bytes, then reports the end
// of the input, or `failure` when one is given.
class MemoryLinkReader final : public LinkReader {
public:
    explicit MemoryLinkReader(std::vector<std::uint8_t> bytes, std::size_t piece = std::numeric_limits<std::size_t>::max(),
                              std::optional<LinkError> failure = std::nullopt)
        : bytes_(std::move(bytes)), piece_(piece), failure_(std::move(failure)) {}

    boost::asio::awaitable<LinkResult<std::size_t>> read_some(std::span<std::uint8_t> into) override {
        if (cancelled_) co_return std::unexpected(LinkError::cancelled());
        const std::size_t n = std::min({into.size(), piece_, bytes_.size() - consumed_});
        if (n == 0 && failure_) co_return std::unexpected(*failure_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(consumed_), n, into.begin());
        consumed_ += n;
        co_return n;
    }
    void cancel() override { cancelled_ = true; }

    [[nodiscard]] std::size_t consumed() const { return consumed_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t piece_;
    std::optional<LinkError> failure_;
    std::size_t consumed_ = 0;
    bool cancelled_ = false;
};

// Takes everything it is given, unless the next scripted answer says
// otherwise: a number of bytes to take (0 included) or an error.
class MemoryLinkWriter final : public LinkWriter {
public:
    using Answer = std::variant<std::size_t, LinkError>;

    boost::asio::awaitable<LinkResult<std::size_t>> write_some(std::span<const std::uint8_t> bytes) override {
        ++writes;
        if (cancelled_) co_return std::unexpected(LinkError::cancelled());
        std::size_t take = bytes.size();
        if (!script.empty()) {
            const Answer answer = script.front();
            script.pop_front();
            if (const auto* error = std::get_if<LinkError>(&answer)) co_return std::unexpected(*error);
            take = std::min(take, std::get<std::size_t>(answer));
        }
        written.insert(written.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        co_return take;
    }
    boost::asio::awaitable<LinkResult<void>> flush() override {
        flushed_at = written.size();
        co_return LinkResult<void>();
    }
    void cancel() override { cancelled_ = true; }

    std::deque<Answer> script;
    std::vector<std::uint8_t> written;
    std::optional<std::size_t> flushed_at;  // how much was written at the last flush
    int writes = 0;

private:
    bool cancelled_ = false;
};

// Runs the awaitable on a runtime of its own until it ends.
template <class T>
T run_to_end(boost::asio::awaitable<T> task) {
    boost::asio::io_context runtime(1);
    std::optional<T> result;
    std::exception_ptr failure;
    boost::asio::co_spawn(runtime, std::move(task), [&](std::exception_ptr e, T value) {
        failure = e;
        if (!e) result.emplace(std::move(value));
    });
    runtime.run();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

}  // namespace pavix::app::testing
