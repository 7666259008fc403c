// The page's calls while a thousand local callers without the window token
// hold connections to the bridge.

#include <fcntl.h>

#include <stop_token>

#include "bridge_fixture.h"

namespace pavix::framework::bridge_test {
namespace {

// Long enough that a bridge which let the page wait for strangers' header
// deadlines could not answer it in time: the page's calls must be answered
// well before the first of those deadlines passes (on an idle machine they
// take milliseconds).
constexpr auto kFloodHeaderTimeout = std::chrono::seconds(60);
constexpr int kStrangers = 1000;

enum class Stranger { idle, slow_head, refused_call, missing_file };

// A thousand connections of one kind, each made again at once whenever the
// bridge closes it, kept up by a thread of their own until the flood goes.
class Flood {
public:
    Flood(unsigned short port, Stranger kind) : port_(port), kind_(kind) {
        for (int i = 0; i < kStrangers; ++i) callers_.push_back(connect_now());
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    // Waits until every caller had its first turn.
    void wait_for_first_round() {
        std::unique_lock lock(mutex_);
        round_done_.wait(lock, [this] { return first_round_; });
    }

    ~Flood() {
        thread_.request_stop();
        thread_.join();
        for (const Caller& caller : callers_) ::close(caller.fd);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    struct Caller {
        int fd = -1;
        std::size_t sent = 0;      // bytes of the head sent so far
        Clock::time_point next{};  // when it sends again
    };

    [[nodiscard]] std::string request() const {
        if (kind_ == Stranger::missing_file) return "GET /nothing.js HTTP/1.1\r\nHost: pavix.localhost\r\n\r\n";
        // No body: nothing but the refusal stands before the next request.
        return "POST /echo HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n"
               "Content-Length: 0\r\n\r\n";
    }

    [[nodiscard]] Caller connect_now() const {
        const int fd = connect_to_bridge(port_);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        return {fd, 0, Clock::now()};
    }

    void run(const std::stop_token& stop) {
        const std::string head = request();
        std::vector<pollfd> ready(callers_.size());
        char sink[4096];
        while (!stop.stop_requested()) {
            for (std::size_t i = 0; i < callers_.size(); ++i) ready[i] = {callers_[i].fd, POLLIN, 0};
            ::poll(ready.data(), ready.size(), 50);
            const auto now = Clock::now();
            for (std::size_t i = 0; i < callers_.size(); ++i) {
                Caller& caller = callers_[i];
                bool gone = false;
                if (ready[i].revents != 0) {
                    const ssize_t got = ::recv(caller.fd, sink, sizeof sink, 0);
                    gone = got == 0 || (got < 0 && errno != EAGAIN);
                }
                if (!gone && kind_ != Stranger::idle && now >= caller.next) {
                    // One byte a second, or the whole request every 3 s.
                    const bool drip = kind_ == Stranger::slow_head;
                    const std::string_view part =
                        drip ? std::string_view(head).substr(caller.sent % head.size(), 1) : std::string_view(head);
                    gone = ::send(caller.fd, part.data(), part.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN;
                    caller.sent += part.size();
                    caller.next = now + (drip ? std::chrono::seconds(1) : std::chrono::seconds(3));
                }
                if (gone) {
                    ::close(caller.fd);
                    const Clock::time_point next = caller.next;
                    caller = connect_now();
                    if (kind_ != Stranger::slow_head) caller.next = next;
                }
            }
            {
                std::scoped_lock lock(mutex_);
                first_round_ = true;
            }
            round_done_.notify_all();
        }
    }

    unsigned short port_;
    Stranger kind_;
    std::vector<Caller> callers_;
    std::mutex mutex_;
    std::condition_variable round_done_;
    bool first_round_ = false;
    std::jthread thread_;
};

struct FloodKind {
    Stranger kind;
    const char* what;
    bool holds_slots = false;
};

void PrintTo(const FloodKind& kind, std::ostream* out) { *out << kind.what; }

class BridgeFloodTest : public BridgeTest, public ::testing::WithParamInterface<FloodKind> {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeTest::options();
        options.header_timeout = kFloodHeaderTimeout;
        return options;
    }
};

TEST_P(BridgeFloodTest, AnswersThePageWhileStrangersHoldAThousandConnections) {
    allow_open_files(2 * kStrangers);
    if (HasFatalFailure()) return;
    // The page's connection, kept open from before the flood.
    LoopbackSocket kept(port_);
    kept.write(echo_request("before"));
    ASSERT_EQ(read_reply(kept).body, R"("before")");
    Flood flood(port_, GetParam().kind);
    flood.wait_for_first_round();
    // Strangers that keep sending bytes of a head fill every slot; the
    // others are answered and closed, or wait in the listen queue until
    // they send anything, as the page's new connection may have to.
    if (GetParam().holds_slots) {
        ASSERT_TRUE(cap_reached());
    }
    for (const Keep connection : {Keep::open, Keep::close}) {
        const auto start = std::chrono::steady_clock::now();
        Reply reply;
        if (connection == Keep::open) {
            kept.write(echo_request("kept open"));
            reply = read_reply(kept);
        } else {
            LoopbackSocket fresh(port_);
            fresh.write(echo_request("new", Keep::close));
            reply = read_reply(fresh);
        }
        EXPECT_EQ(reply.status, 200u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kFloodHeaderTimeout / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Strangers, BridgeFloodTest,
                         ::testing::Values(FloodKind{Stranger::idle, "Idle"},
                                           FloodKind{Stranger::slow_head, "SendingAByteASecond", true},
                                           FloodKind{Stranger::refused_call, "CallingWithoutTheTokenEvery3s"},
                                           FloodKind{Stranger::missing_file, "AskingForAMissingFileEvery3s"}),
                         [](const ::testing::TestParamInfo<FloodKind>& info) { return info.param.what; });

}  // namespace
}  // namespace pavix::framework::bridge_test
