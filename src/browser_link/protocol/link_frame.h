#pragma once
// The browser link's frame: every message between the browser extension and
// the host (on the host's standard input and output, the browser's
// native-messaging framing) and between the host and the running application
// (on the link's pipe) travels as
//
//   length  4 bytes, unsigned, little-endian: how many body bytes follow
//   body    `length` bytes of JSON in UTF-8, at most 65,536
//
// with nothing between frames. A length of 0 is a frame with an empty body.
// The framing never parses or changes a body: it moves the bytes as they are.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pavix::app {

// The most body bytes a frame may carry, on reading and on writing.
inline constexpr std::size_t kLinkFrameLimit = 65'536;
inline constexpr std::size_t kLinkFrameHeader = 4;

enum class LinkErrorKind {
    invalid_data,    // a frame longer than the link allows
    unexpected_end,  // the input ended inside a frame's body
    write_zero,      // a writer took none of the bytes it was given
    interrupted,     // a call was interrupted before it moved a byte
    cancelled,       // the stream was cancelled while the call waited
    other,           // any other failure of the stream underneath
};

struct LinkError {
    LinkErrorKind kind = LinkErrorKind::other;
    std::string text;

    static LinkError too_large() { return {LinkErrorKind::invalid_data, "a message larger than the link allows"}; }
    static LinkError early_end() { return {LinkErrorKind::unexpected_end, "early eof"}; }
    static LinkError wrote_nothing() { return {LinkErrorKind::write_zero, "failed to write whole buffer"}; }
    static LinkError interrupted() { return {LinkErrorKind::interrupted, "operation interrupted"}; }
    static LinkError cancelled() { return {LinkErrorKind::cancelled, "operation cancelled"}; }
    friend bool operator==(const LinkError&, const LinkError&) = default;
};

template <class T>
using LinkResult = std::expected<T, LinkError>;

// An asynchronous byte source. Calls on one reader come one at a time.
class LinkReader {
public:
    virtual ~LinkReader() = default;
    // Reads at least one byte into `into` (never empty), or answers 0 at the
    // end of the input.
    [[nodiscard]] virtual boost::asio::awaitable<LinkResult<std::size_t>> read_some(std::span<std::uint8_t> into) = 0;
    // Ends a read that waits, with LinkError::cancelled; the reader is not
    // used afterwards.
    virtual void cancel() = 0;
};

// An asynchronous byte sink. Calls on one writer come one at a time.
class LinkWriter {
public:
    virtual ~LinkWriter() = default;
    // Writes some of `bytes` (never empty) and answers how many; 0 means the
    // writer can take no more.
    [[nodiscard]] virtual boost::asio::awaitable<LinkResult<std::size_t>> write_some(
        std::span<const std::uint8_t> bytes) = 0;
    // Hands whatever the writer holds on to the system.
    [[nodiscard]] virtual boost::asio::awaitable<LinkResult<void>> flush() = 0;
    // Ends a write that waits, with LinkError::cancelled; the writer is not
    // used afterwards.
    virtual void cancel() = 0;
};

using LinkFrameBody = std::vector<std::uint8_t>;

// Reads one frame: its body; nothing when the input ends before a frame
// begins (also after 1 to 3 of its length bytes); or an error:
//   too_large when the length exceeds kLinkFrameLimit, found before any body
//     byte is read (the reader stays after the length bytes);
//   early_end when the input ends inside the body;
//   the reader's own errors, unchanged.
[[nodiscard]] boost::asio::awaitable<LinkResult<std::optional<LinkFrameBody>>> read_link_frame(LinkReader& reader);

// Writes one frame (length and body) and flushes the writer. A body over
// kLinkFrameLimit is refused with too_large before anything is written. An
// interrupted write is tried again; a writer that takes no bytes fails with
// wrote_nothing; its other errors come back unchanged.
[[nodiscard]] boost::asio::awaitable<LinkResult<void>> write_link_frame(LinkWriter& writer,
                                                                        std::span<const std::uint8_t> body);

// The bytes of a body given as text.
[[nodiscard]] inline std::span<const std::uint8_t> link_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace pavix::app
