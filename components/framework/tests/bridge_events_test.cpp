// Event streams whose pages read at different paces.

#include "bridge_fixture.h"

namespace pavix::framework::bridge_test {
namespace {

constexpr std::size_t kBacklog = 32 * 1024;
// Room for a whole burst of events (below) in a stream's socket.
constexpr int kStreamSendBuffer = 128 * 1024;

class BridgeEventTest : public BridgeTest {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeTest::options();
        options.send_buffer = kStreamSendBuffer;
        options.event_backlog = kBacklog;
        return options;
    }

    // An open event stream of the main window; `rest` gets what came after
    // ": open".
    std::unique_ptr<LoopbackSocket> open_stream(int receive_buffer, std::string& rest) {
        auto socket = std::make_unique<LoopbackSocket>(port_, receive_buffer);
        socket->write("GET /events?token=" + token("main") +
                      " HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n\r\n");
        rest.clear();
        rest.erase(0, socket->read_until(rest, ": open\n\n"));
        return socket;
    }
};

std::string payload_of(int event) { return fmt::format(R"("{:04} {}")", event, std::string(16 * 1024, 'e')); }

TEST_F(BridgeEventTest, AStreamThatReadsGetsEveryEventWhileOthersOfItsWindowReadNothing) {
    std::string ignored;
    std::vector<std::unique_ptr<LoopbackSocket>> quiet;
    for (int i = 0; i < 20; ++i) quiet.push_back(open_stream(kReceiveBuffer, ignored));
    std::string buffer;
    const auto reader = open_stream(0, buffer);
    // Bursts of four backlogs' worth of events each, every burst delivered
    // while the event loop is held busy (as when many streams take each
    // event): what the reading page's socket takes at once is not backlog.
    constexpr int kBursts = 6, kPerBurst = 8;
    for (int burst = 0; burst < kBursts; ++burst) {
        std::promise<void> release;
        app_->run_on_main([held = release.get_future().share()] { held.wait(); });
        for (int i = 0; i < kPerBurst; ++i) app_->emit_to("main", "n", payload_of(burst * kPerBurst + i));
        release.set_value();
        for (int i = 0; i < kPerBurst;) {
            const std::size_t end = reader->read_until(buffer, "\n\n");
            if (!buffer.starts_with(": keep-alive")) {
                const std::string frame = "event: n\ndata: " + payload_of(burst * kPerBurst + i) + "\n\n";
                ASSERT_TRUE(buffer.compare(0, end, frame) == 0) << buffer.substr(0, 24);
                ++i;
            }
            buffer.erase(0, end);
        }
    }
    // Those that read nothing fell further behind than that, and went.
    for (auto& socket : quiet) EXPECT_TRUE(socket->closed_by_bridge());
}

}  // namespace
}  // namespace pavix::framework::bridge_test
