// Reads link frames from arbitrary bytes, in pieces of a size the first byte
// picks, until the end of the input or the first error. Every frame read must
// be within the limit and come back unchanged through write_link_frame and
// read_link_frame; every error must be one the frames define.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "browser_link/protocol/link_frame.h"
#include "browser_link/tests/support/memory_link.h"

namespace {

using namespace pavix::app;
using namespace pavix::app::testing;

void check(bool holds) {
    if (!holds) std::abort();
}

boost::asio::awaitable<int> read_every_frame(std::vector<std::uint8_t> input, std::size_t piece) {
    MemoryLinkReader reader(std::move(input), piece);
    for (;;) {
        auto frame = co_await read_link_frame(reader);
        if (!frame) {
            check(frame.error() == LinkError::too_large() || frame.error() == LinkError::early_end());
            co_return 0;
        }
        if (!*frame) co_return 0;
        const LinkFrameBody& body = **frame;
        check(body.size() <= kLinkFrameLimit);

        MemoryLinkWriter writer;
        check((co_await write_link_frame(writer, body)).has_value());
        check(writer.written == frame_of(body) && writer.flushed_at == writer.written.size());
        MemoryLinkReader again(writer.written);
        auto back = co_await read_link_frame(again);
        check(back && *back && **back == body);
        auto end = co_await read_link_frame(again);
        check(end && !*end);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 7 == 0 ? SIZE_MAX : data[0] % 7;
    return run_to_end(read_every_frame(std::vector<std::uint8_t>(data + 1, data + size), piece));
}
