#pragma once
// A link stream over an Asio stream: a socket, a POSIX stream descriptor or a
// Windows stream handle, read and written by the runtime's I/O driver.

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "browser_link/protocol/link_frame.h"

namespace pavix::app {

// Both directions of one byte stream.
class LinkDuplex : public LinkReader, public LinkWriter {
public:
    // Ends whatever read or write waits; neither direction is used afterwards.
    void cancel() override = 0;
};

// The link's error for an error of Asio.
[[nodiscard]] inline LinkError link_error(const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted) return LinkError::cancelled();
    if (error == boost::asio::error::interrupted) return LinkError::interrupted();
    return {LinkErrorKind::other, error.message()};
}

// `Base` is LinkDuplex or an interface derived from it that adds what the
// owner of the stream needs.
template <class Stream, class Base = LinkDuplex>
class AsioLinkStream : public Base {
public:
    explicit AsioLinkStream(Stream stream) : stream_(std::move(stream)) {}

    [[nodiscard]] boost::asio::awaitable<LinkResult<std::size_t>> read_some(std::span<std::uint8_t> into) override {
        if (cancelled_) co_return std::unexpected(LinkError::cancelled());
        boost::system::error_code error;
        const std::size_t got = co_await stream_.async_read_some(
            boost::asio::buffer(into.data(), into.size()), boost::asio::redirect_error(boost::asio::use_awaitable, error));
        if (error == boost::asio::error::eof) co_return std::size_t{0};
        if (error) co_return std::unexpected(link_error(error));
        co_return got;
    }

    [[nodiscard]] boost::asio::awaitable<LinkResult<std::size_t>> write_some(
        std::span<const std::uint8_t> bytes) override {
        if (cancelled_) co_return std::unexpected(LinkError::cancelled());
        boost::system::error_code error;
        const std::size_t wrote =
            co_await stream_.async_write_some(boost::asio::buffer(bytes.data(), bytes.size()),
                                              boost::asio::redirect_error(boost::asio::use_awaitable, error));
        if (error) co_return std::unexpected(link_error(error));
        co_return wrote;
    }

    // Nothing is held back: every write goes straight to the system.
    [[nodiscard]] boost::asio::awaitable<LinkResult<void>> flush() override { co_return LinkResult<void>(); }

    void cancel() override {
        cancelled_ = true;
        boost::system::error_code ignored;
        stream_.cancel(ignored);
    }

    [[nodiscard]] Stream& stream() noexcept { return stream_; }

private:
    Stream stream_;
    bool cancelled_ = false;
};

}  // namespace pavix::app
