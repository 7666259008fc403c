#include "browser_link/protocol/link_frame.h"

#include <gtest/gtest.h>

#include "browser_link/tests/support/memory_link.h"

namespace pavix::app::testing {
namespace {

// What one read gives: a body, the end of the input, or an error.
using FrameRead = LinkResult<std::optional<LinkFrameBody>>;

std::vector<FrameRead> read_all_frames(MemoryLinkReader& reader) {
    std::vector<FrameRead> reads;
    for (;;) {
        reads.push_back(run_to_end(read_link_frame(reader)));
        if (!reads.back() || !*reads.back()) return reads;
    }
}

FrameRead frame_body(std::string_view text) { return std::optional<LinkFrameBody>(link_test_bytes(text)); }
const FrameRead kFrameInputEnd = std::optional<LinkFrameBody>();

TEST(LinkFrameRead, ReadsFramesUntilTheInputEnds) {
    const LinkFrameBody full(kLinkFrameLimit, 'x');
    struct Case {
        std::string_view what;
        std::vector<std::uint8_t> input;
        std::vector<FrameRead> reads;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"empty input", {}, {kFrameInputEnd}, 0},
        {"three bytes", {5, 0, 0}, {kFrameInputEnd}, 3},
        {"an empty body, then a frame",
         joined_bytes({frame_of({}), frame_of(link_test_bytes(R"({"a":1})"))}),
         {frame_body(""), frame_body(R"({"a":1})"), kFrameInputEnd},
         15},
        {"a body at the limit", frame_of(full), {std::optional<LinkFrameBody>(full), kFrameInputEnd}, 4 + kLinkFrameLimit},
        {"a length over the limit", frame_of(kLinkFrameLimit + 1, LinkFrameBody(10, 'x')), {std::unexpected(LinkError::too_large())}, 4},
        {"a length far over the limit", {0xFF, 0xFF, 0xFF, 0xFF}, {std::unexpected(LinkError::too_large())}, 4},
        {"a body cut short", frame_of(10, link_test_bytes("abcd")), {std::unexpected(LinkError::early_end())}, 8},
        {"a frame, then part of a length", joined_bytes({frame_of(link_test_bytes("1")), {0, 0}}), {frame_body("1"), kFrameInputEnd}, 7},
    };
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::numeric_limits<std::size_t>::max()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", read " << piece << " bytes at a time");
            MemoryLinkReader reader(c.input, piece);
            EXPECT_EQ(read_all_frames(reader), c.reads);
            EXPECT_EQ(reader.consumed(), c.consumed);  // an oversized frame's body is never read
        }
    }
}

TEST(LinkFrameRead, PassesTheReadersOwnErrorOn) {
    const LinkError broken{LinkErrorKind::other, "broken pipe"};
    for (const auto& input : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{3, 0}, frame_of(9, LinkFrameBody(2, 'x'))}) {
        MemoryLinkReader reader(input, 1, broken);
        EXPECT_EQ(run_to_end(read_link_frame(reader)), FrameRead(std::unexpected(broken)));
    }
}

TEST(LinkFrameWrite, WritesTheLengthAndTheBodyThenFlushes) {
    const LinkFrameBody full(kLinkFrameLimit, 'y');
    for (const LinkFrameBody& sent : {LinkFrameBody(), link_test_bytes(R"({"type":"x"})"), full}) {
        SCOPED_TRACE(sent.size());
        MemoryLinkWriter writer;
        EXPECT_TRUE(run_to_end(write_link_frame(writer, sent)));
        EXPECT_EQ(writer.written, frame_of(sent));
        EXPECT_EQ(writer.flushed_at, sent.size() + 4);
    }
    MemoryLinkWriter writer;
    ASSERT_TRUE(run_to_end(write_link_frame(writer, {})));
    EXPECT_EQ(writer.written, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(LinkFrameWrite, RefusesABodyOverTheLimitBeforeWritingAnything) {
    MemoryLinkWriter writer;
    EXPECT_EQ(run_to_end(write_link_frame(writer, LinkFrameBody(kLinkFrameLimit + 1, 'z'))),
              LinkResult<void>(std::unexpected(LinkError::too_large())));
    EXPECT_EQ(writer.writes, 0);
    EXPECT_FALSE(writer.flushed_at);
}

TEST(LinkFrameWrite, RetriesInterruptedWritesAndStopsAtAWriterThatTakesNothing) {
    const LinkFrameBody sent = link_test_bytes("hello");
    MemoryLinkWriter patient;
    patient.script = {LinkError::interrupted(), std::size_t{2}, LinkError::interrupted(), std::size_t{3}};
    EXPECT_TRUE(run_to_end(write_link_frame(patient, sent)));
    EXPECT_EQ(patient.written, frame_of(sent));
    EXPECT_EQ(patient.writes, 5);

    const LinkError broken{LinkErrorKind::other, "broken pipe"};
    const std::pair<MemoryLinkWriter::Answer, LinkError> failures[] = {
        {std::size_t{0}, LinkError::wrote_nothing()},
        {broken, broken},
    };
    for (const auto& [answer, error] : failures) {
        SCOPED_TRACE(error.text);
        MemoryLinkWriter writer;
        writer.script = {std::size_t{6}, answer};
        EXPECT_EQ(run_to_end(write_link_frame(writer, sent)), LinkResult<void>(std::unexpected(error)));
        EXPECT_EQ(writer.written.size(), 6u);
        EXPECT_FALSE(writer.flushed_at);
    }
}

}  // namespace
}  // namespace pavix::app::testing
