#include <gtest/gtest.h>

#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>

#include "browser_link/host/host.h"
#include "browser_link/tests/support/memory_link.h"

namespace pavix::app::testing {
namespace {

namespace asio = boost::asio;
using LocalSocket = asio::local::stream_protocol::socket;
using namespace std::chrono_literals;

class ScriptedConnection final : public AsioLinkStream<LocalSocket, LinkConnection> {
public:
    ScriptedConnection(LocalSocket socket, bool same_user) : AsioLinkStream(std::move(socket)), same_user_(same_user) {}
    bool server_is_same_user() override { return same_user_; }

private:
    bool same_user_;
};

struct ConnectNow {};  // the next attempt connects

// Answers attempts from a script; a connection is one end of a socket pair
// whose other end the test holds as the application's.
class ScriptedConnector final : public LinkConnector {
public:
    explicit ScriptedConnector(asio::io_context& runtime) : server(runtime), runtime_(runtime) {}

    std::optional<std::string> link_name() override { return name; }

    LinkAttempt connect(const std::string& asked_name) override {
        asked.push_back(asked_name);
        if (answers.empty()) return LinkUnavailable{};
        const auto answer = answers.front();
        answers.pop_front();
        if (std::holds_alternative<LinkBusy>(answer)) return LinkBusy{};
        if (std::holds_alternative<LinkUnavailable>(answer)) return LinkUnavailable{};
        LocalSocket client(runtime_);
        asio::local::connect_pair(client, server);
        if (on_connect) on_connect();
        return std::make_unique<ScriptedConnection>(std::move(client), same_user);
    }

    std::optional<std::string> name = "the link";
    std::deque<std::variant<LinkBusy, LinkUnavailable, ConnectNow>> answers;
    bool same_user = true;
    std::vector<std::string> asked;
    LocalSocket server;  // the application's end once connected
    std::function<void()> on_connect;

private:
    asio::io_context& runtime_;
};

// A browser that says nothing until the relay cancels its read.
class SilentLinkReader final : public LinkReader {
public:
    explicit SilentLinkReader(asio::io_context& runtime) : never_(runtime, asio::steady_timer::time_point::max()) {}
    asio::awaitable<LinkResult<std::size_t>> read_some(std::span<std::uint8_t>) override {
        boost::system::error_code ignored;
        if (!cancelled_) co_await never_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        co_return std::unexpected(LinkError::cancelled());
    }
    void cancel() override {
        cancelled_ = true;
        never_.cancel();
    }

private:
    asio::steady_timer never_;
    bool cancelled_ = false;
};

// Everything the application's end receives until the host closes its end.
asio::awaitable<void> receive_until_closed(LocalSocket& server, std::vector<std::uint8_t>& received) {
    std::vector<std::uint8_t> buffer(8192);
    for (;;) {
        boost::system::error_code error;
        const std::size_t got =
            co_await server.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
        if (error) co_return;
        received.insert(received.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

class RelayTest : public ::testing::Test {
protected:
    // Runs host mode against the scripted connector, and `application` on
    // the application's end once connected; both must end within a few
    // seconds.
    void run_host(LinkReader& input, std::function<asio::awaitable<void>()> application = {}) {
        HostSides sides{input, output_, [this](std::string_view text) { complaints_ += text; },
                        [this](std::chrono::milliseconds duration) -> asio::awaitable<void> {
                            waits_.push_back(duration);
                            co_return;
                        }};
        bool host_ended = false;
        asio::co_spawn(runtime_, relay_browser_link(connector_, sides), [&](std::exception_ptr failure) {
            EXPECT_FALSE(failure);
            host_ended = true;
        });
        bool application_ended = !application;
        if (application) {
            connector_.on_connect = [&] {
                asio::co_spawn(runtime_, application(), [&](std::exception_ptr) { application_ended = true; });
            };
        }
        runtime_.run_for(5s);
        EXPECT_TRUE(host_ended);
        EXPECT_TRUE(application_ended);
    }

    static std::vector<std::uint8_t> unavailable_reply() { return frame_of(link_bytes(kLinkUnavailableReply)); }

    asio::io_context runtime_{1};
    ScriptedConnector connector_{runtime_};
    MemoryLinkWriter output_;
    std::string complaints_;
    std::vector<std::chrono::milliseconds> waits_;
};

TEST_F(RelayTest, WithoutALinkNameRepliesAtOnceAndLeavesTheInputUnread) {
    connector_.name.reset();
    MemoryLinkReader input(frame_of(link_test_bytes("{}")));
    run_host(input);
    EXPECT_EQ(output_.written, unavailable_reply());
    EXPECT_EQ(output_.written.size(), 48u);
    EXPECT_EQ(output_.flushed_at, 48u);
    EXPECT_TRUE(connector_.asked.empty());
    EXPECT_TRUE(waits_.empty());
    EXPECT_EQ(input.consumed(), 0u);
}

TEST_F(RelayTest, GivesUpAfterFortyBusyAttemptsAndFortyWaits) {
    connector_.answers.assign(45, LinkBusy{});
    MemoryLinkReader input({});
    run_host(input);
    EXPECT_EQ(connector_.asked, std::vector<std::string>(40, "the link"));
    EXPECT_EQ(waits_, std::vector<std::chrono::milliseconds>(40, 50ms));
    EXPECT_EQ(output_.written, unavailable_reply());
    EXPECT_EQ(input.consumed(), 0u);
}

TEST_F(RelayTest, AnyOtherFailureToOpenRepliesWithoutWaiting) {
    connector_.answers = {LinkBusy{}, LinkUnavailable{}, ConnectNow{}};
    MemoryLinkReader input({});
    run_host(input);
    EXPECT_EQ(connector_.asked.size(), 2u);
    EXPECT_EQ(waits_, std::vector<std::chrono::milliseconds>{50ms});
    EXPECT_EQ(output_.written, unavailable_reply());
}

TEST_F(RelayTest, RelaysTheBrowsersFramesByteForByteAfterBusyAttempts) {
    connector_.answers = {LinkBusy{}, LinkBusy{}, LinkBusy{}, ConnectNow{}};
    const auto frames = joined_bytes({frame_of(link_test_bytes(R"({"type":"hello"})")), frame_of({}),
                                      frame_of(std::vector<std::uint8_t>(kLinkFrameLimit, '7'))});
    MemoryLinkReader input(frames, 1000);
    std::vector<std::uint8_t> received;
    run_host(input, [&] { return receive_until_closed(connector_.server, received); });
    EXPECT_EQ(waits_, std::vector<std::chrono::milliseconds>(3, 50ms));
    EXPECT_EQ(received, frames);  // the relay ended at the input's end and closed the link
    EXPECT_TRUE(output_.written.empty());
    EXPECT_TRUE(complaints_.empty());
}

TEST_F(RelayTest, RelaysTheApplicationsFramesUntilItClosesWhileTheBrowserIsSilent) {
    connector_.answers = {ConnectNow{}};
    const auto frames = joined_bytes({frame_of(link_test_bytes(R"({"recording":true})")), frame_of({})});
    SilentLinkReader input(runtime_);
    run_host(input, [&]() -> asio::awaitable<void> {
        co_await asio::async_write(connector_.server, asio::buffer(frames), asio::use_awaitable);
        connector_.server.close();
    });
    EXPECT_EQ(output_.written, frames);
    EXPECT_EQ(output_.flushed_at, frames.size());
}

TEST_F(RelayTest, AnOversizedFrameFromTheBrowserEndsTheRelayWithNothingPassedOn) {
    connector_.answers = {ConnectNow{}};
    MemoryLinkReader input(frame_of(kLinkFrameLimit + 1, std::vector<std::uint8_t>(kLinkFrameLimit + 1, 'x')));
    std::vector<std::uint8_t> received;
    run_host(input, [&] { return receive_until_closed(connector_.server, received); });
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(input.consumed(), 4u);
    EXPECT_TRUE(output_.written.empty());
}

TEST_F(RelayTest, ALinkServedByAnotherAccountIsClosedUnusedAndTheReplyFollows) {
    connector_.answers = {ConnectNow{}};
    connector_.same_user = false;
    MemoryLinkReader input(frame_of(link_test_bytes("{}")));
    std::vector<std::uint8_t> received;
    run_host(input, [&] { return receive_until_closed(connector_.server, received); });
    EXPECT_EQ(complaints_, "Pavix: the link's pipe belongs to another account\n");
    EXPECT_EQ(output_.written, unavailable_reply());
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(input.consumed(), 0u);
}

}  // namespace
}  // namespace pavix::app::testing
