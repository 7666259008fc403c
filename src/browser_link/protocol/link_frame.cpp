#include "browser_link/protocol/link_frame.h"

#include <algorithm>
#include <array>

namespace pavix::app {

namespace asio = boost::asio;

namespace {

// Fills `into` from the reader; answers how many bytes arrived before the
// input ended (all of them when it did not).
asio::awaitable<LinkResult<std::size_t>> read_up_to(LinkReader& reader, std::span<std::uint8_t> into) {
    std::size_t filled = 0;
    while (filled < into.size()) {
        auto got = co_await reader.read_some(into.subspan(filled));
        if (!got) co_return std::unexpected(std::move(got).error());
        if (*got == 0) break;
        filled += *got;
    }
    co_return filled;
}

}  // namespace

asio::awaitable<LinkResult<std::optional<LinkFrameBody>>> read_link_frame(LinkReader& reader) {
    std::array<std::uint8_t, kLinkFrameHeader> header{};
    auto got = co_await read_up_to(reader, header);
    if (!got) co_return std::unexpected(std::move(got).error());
    if (*got < header.size()) co_return std::optional<LinkFrameBody>();  // a clean end, also inside the length

    const std::uint32_t length = std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 |
                                 std::uint32_t{header[2]} << 16 | std::uint32_t{header[3]} << 24;
    if (length > kLinkFrameLimit) co_return std::unexpected(LinkError::too_large());

    LinkFrameBody body(length);
    got = co_await read_up_to(reader, body);
    if (!got) co_return std::unexpected(std::move(got).error());
    if (*got < length) co_return std::unexpected(LinkError::early_end());
    co_return std::optional<LinkFrameBody>(std::move(body));
}

asio::awaitable<LinkResult<void>> write_link_frame(LinkWriter& writer, std::span<const std::uint8_t> body) {
    if (body.size() > kLinkFrameLimit) co_return std::unexpected(LinkError::too_large());

    const auto length = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> frame(kLinkFrameHeader + body.size());
    for (std::size_t i = 0; i < kLinkFrameHeader; ++i) frame[i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::ranges::copy(body, frame.begin() + kLinkFrameHeader);

    std::span<const std::uint8_t> rest = frame;
    while (!rest.empty()) {
        auto wrote = co_await writer.write_some(rest);
        if (!wrote) {
            if (wrote.error().kind == LinkErrorKind::interrupted) continue;
            co_return std::unexpected(std::move(wrote).error());
        }
        if (*wrote == 0) co_return std::unexpected(LinkError::wrote_nothing());
        rest = rest.subspan(std::min(*wrote, rest.size()));
    }
    auto flushed = co_await writer.flush();
    co_return flushed;
}

}  // namespace pavix::app
