#include <algorithm>
#include <set>
#include <stop_token>

#include "bridge_fixture.h"

namespace pavix::framework::bridge_test {
namespace {

TEST_F(BridgeTest, ServesThePageWithItsPolicyToEveryWindowAddress) {
    for (const char* target : {"/", "/index.html", "/index.html?recorder-bar", "/index.html?shortcut-popup"}) {
        SCOPED_TRACE(target);
        const Reply reply = request(method::get, target, "pavix.localhost", "", "");
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.body, kPage);
        EXPECT_EQ(reply.policy, kPolicy);
    }
    EXPECT_EQ(request(method::get, "/nothing.js", "pavix.localhost", "", "").status, 404u);
    EXPECT_EQ(app_->window("main")->page_address().rfind("http://pavix.localhost/index.html#token=", 0), 0u);

    // HEAD: the file's length and no bytes of it, the connection ready for
    // the next request.
    LoopbackSocket socket(port_);
    socket.write("HEAD /large.js HTTP/1.1\r\nHost: pavix.localhost\r\n\r\n");
    std::string head;
    socket.read_until(head, "\r\n\r\n");
    EXPECT_EQ(header_value(head, "Content-Length"), std::to_string(large_file().size()));
    socket.write("GET / HTTP/1.1\r\nHost: pavix.localhost\r\n\r\n");
    EXPECT_EQ(read_reply(socket).body, kPage);
}

TEST_F(BridgeTest, ARefusedAnswerEndsItsConnectionAGrantedOneKeepsIt) {
    struct Case {
        const char* what;
        std::string request;
        unsigned status;
        bool kept;
    };
    const Case cases[] = {
        {"a page file", "GET /index.html HTTP/1.1\r\nHost: pavix.localhost\r\n\r\n", 200, true},
        {"a preflight", "OPTIONS /echo HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n\r\n", 204,
         true},
        {"a granted call", echo_request("hi"), 200, true},
        {"a missing page file", "GET /nothing.js HTTP/1.1\r\nHost: pavix.localhost\r\n\r\n", 404, false},
        {"a call without the token",
         "POST /echo HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\nContent-Length: 0\r\n\r\n",
         403, false},
        {"a command not granted",
         fmt::format("POST /echo HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\npavix-token: "
                     "{}\r\nContent-Length: 0\r\n\r\n",
                     token("recorder-bar")),
         400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackSocket socket(port_);
        socket.write(c.request);
        EXPECT_EQ(read_reply(socket).status, c.status);
        if (c.kept) {
            socket.write(echo_request("next"));
            EXPECT_EQ(read_reply(socket).body, R"("next")");
        } else {
            EXPECT_TRUE(socket.closed_by_bridge());
        }
    }
}

TEST_F(BridgeTest, AConnectionWithoutAGrantedCallHasOneHeaderDeadlineHoweverOftenItAsks) {
    // Each request well within the header timeout of the last answer: the
    // deadline counts from the connection's start all the same.
    LoopbackSocket stranger(port_);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < give_up) {
        try {
            stranger.write("GET /index.html HTTP/1.1\r\nHost: pavix.localhost\r\n\r\n");
            EXPECT_EQ(read_reply(stranger).body, kPage);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } catch (const std::runtime_error&) {
            closed = true;
        }
    }
    EXPECT_TRUE(closed);
    // Once a connection carried a granted call, each answer starts its
    // header timeout anew: the page's connection lives on.
    LoopbackSocket page(port_);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - start < 2 * kHeaderTimeout; ++i) {
        page.write(echo_request(fmt::format("call {}", i)));
        ASSERT_EQ(read_reply(page).body, fmt::format(R"("call {}")", i));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TEST_F(BridgeTest, AnswersCommandsWithValuesAndErrors) {
    Reply reply = call("echo", R"({"text":"hi"})");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, R"("hi")");
    EXPECT_EQ(reply.allow_origin, "http://pavix.localhost");
    reply = call("later", "{}");
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.body, R"({"code":"storage","message":"disk full"})");
    EXPECT_EQ(call("echo", "{}").body, "command echo missing required key text");
    EXPECT_EQ(call("unbuilt", "{}").body, "Command unbuilt not found");
    EXPECT_EQ(call("echo", R"({"text":"hi"})", "recorder-bar").body, "Command echo not allowed by ACL");
    EXPECT_EQ(call("plugin%3Aevent%7Clisten", "{}").body, "null");
}

TEST_F(BridgeTest, RefusesForeignHostsOriginsAndTokens) {
    const std::string main = token("main");
    struct Case {
        const char* what;
        std::string host, origin, token;
    };
    const Case cases[] = {
        {"no token", "ipc.localhost", "http://pavix.localhost", ""},
        {"unknown token", "ipc.localhost", "http://pavix.localhost", std::string(64, 'a')},
        {"foreign origin", "ipc.localhost", "http://evil.example", main},
        {"no origin", "ipc.localhost", "", main},
        {"foreign host", "evil.example", "http://pavix.localhost", main},
        {"loopback host", "127.0.0.1", "http://pavix.localhost", main},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = request(method::post, "/echo", c.host, c.origin, c.token, R"({"text":"hi"})");
        EXPECT_EQ(reply.status, 403u);
        EXPECT_NE(reply.body, R"("hi")");
    }
    EXPECT_EQ(request(method::get, "/", "pavix.localhost", "http://evil.example", "").status, 403u);
    EXPECT_EQ(request(method::get, "/events", "ipc.localhost", "http://pavix.localhost", "").status, 403u);
    EXPECT_EQ(request(method::get, "/events?token=" + main, "ipc.localhost", "http://evil.example", "").status, 403u);
}

// A head declaring a 200 MB body, and the first 64 KiB of that body: a bridge
// that waited for the rest before answering would never answer.
std::string head_of_a_large_call(std::string_view target, std::string_view host, std::string_view origin,
                                 std::string_view token_value) {
    std::string head = fmt::format("POST {} HTTP/1.1\r\nHost: {}\r\nContent-Type: text/plain\r\n", target, host);
    if (!origin.empty()) head += fmt::format("Origin: {}\r\n", origin);
    if (!token_value.empty()) head += fmt::format("pavix-token: {}\r\n", token_value);
    return head + "Content-Length: 200000000\r\n\r\n" + std::string(64 * 1024, 'x');
}

TEST_F(BridgeTest, RefusesACallFromItsHeadWithoutReadingTheBody) {
    const std::string main = token("main");
    struct Case {
        const char* what;
        std::string target, host, origin, token;
        unsigned status;
        std::string body;
    };
    const Case cases[] = {
        {"no token", "/echo", "ipc.localhost", "http://pavix.localhost", "", 403,
         "The call carries no known window token."},
        {"unknown token", "/echo", "ipc.localhost", "http://pavix.localhost", std::string(64, 'a'), 403,
         "The call carries no known window token."},
        {"foreign origin", "/echo", "ipc.localhost", "http://evil.example", main, 403,
         "Calls are accepted only from the application's page."},
        {"foreign host", "/echo", "evil.example", "http://pavix.localhost", main, 403,
         "This address is not served here."},
        {"not granted", "/echo", "ipc.localhost", "http://pavix.localhost", token("recorder-bar"), 400,
         "Command echo not allowed by ACL"},
        {"no such command", "/nothing", "ipc.localhost", "http://pavix.localhost", main, 400,
         "Command nothing not allowed by ACL"},
        {"to the page", "/", "pavix.localhost", "", "", 405, "The page is read with GET."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t before = bytes_received();
        LoopbackSocket socket(port_);
        socket.write(head_of_a_large_call(c.target, c.host, c.origin, c.token));
        const Reply reply = read_reply(socket);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_LE(bytes_received() - before, 8u * 1024);
        EXPECT_TRUE(socket.closed_by_bridge());
    }
}

TEST_F(BridgeTest, ReadsAGrantedCallsBodyUpToItsCommandsLimit) {
    const auto call_with = [&](std::string command, std::string body_headers) {
        LoopbackSocket socket(port_);
        socket.write("POST /" + command +
                     " HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\npavix-token: " +
                     token("main") + "\r\nContent-Type: application/json\r\n" + body_headers);
        Reply reply = read_reply(socket);
        EXPECT_EQ(reply.allow_origin, "http://pavix.localhost");
        if (reply.status == 413) {
            EXPECT_TRUE(socket.closed_by_bridge());
        }
        return reply;
    };
    const auto sized = [](std::uint64_t size) {
        const std::string text(size - 11, 'a');
        return fmt::format("Content-Length: {}\r\n\r\n{{\"text\":\"{}\"}}", size, text);
    };

    // The largest body the command takes, read beyond the first read's bytes.
    Reply reply = call_with("echo", sized(kEchoLimit));
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body.size(), kEchoLimit - 9);

    std::uint64_t before = bytes_received();
    reply = call_with("echo", sized(kEchoLimit + 1));
    EXPECT_EQ(reply.status, 413u);
    EXPECT_EQ(reply.body, kTooLarge);
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_LE(bytes_received() - before, 8u * 1024);

    // Declared far above the limit: refused before any of it is read.
    before = bytes_received();
    EXPECT_EQ(call_with("echo", "Content-Length: 200000000\r\n\r\n" + std::string(64 * 1024, 'a')).status, 413u);
    EXPECT_LE(bytes_received() - before, 8u * 1024);

    // A body of unknown length is cut off at the limit.
    const std::string chunk(kEchoLimit / 2, 'a');
    const std::string chunked =
        fmt::format("Transfer-Encoding: chunked\r\n\r\n{0:x}\r\n{1}\r\n{0:x}\r\n{1}\r\n{0:x}\r\n{1}\r\n0\r\n\r\n",
                    chunk.size(), chunk);
    before = bytes_received();
    EXPECT_EQ(call_with("echo", chunked).status, 413u);
    EXPECT_LT(bytes_received() - before, kEchoLimit + 128 * 1024);

    // Every other command has the default limit and the framework's text.
    reply = call_with(
        "later", fmt::format("Content-Length: {}\r\n\r\n{}", kDefaultLimit + 1, std::string(kDefaultLimit + 1, ' ')));
    EXPECT_EQ(reply.status, 413u);
    EXPECT_EQ(reply.body, "The call carries more data than it may.");
}

TEST_F(BridgeTest, KeepsAConnectionForTheNextCallAfterALargeBody) {
    LoopbackSocket socket(port_);
    socket.write(echo_request(std::string(100 * 1024, 'b')));
    EXPECT_EQ(read_reply(socket).status, 200u);
    socket.write(echo_request("again"));
    EXPECT_EQ(read_reply(socket).body, R"("again")");
}

TEST_F(BridgeTest, DropsCallersThatSendNoHeadInTime) {
    // More callers than the bridge keeps open: those beyond the cap wait for
    // a slot, and each is closed once it has owed its head for the header
    // timeout. A few send half a head. A whole call behind them is answered.
    std::vector<std::unique_ptr<LoopbackSocket>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<LoopbackSocket>(port_));
        if (i % 25 == 0) idle.back()->write("POST /echo HTTP/1.1\r\nHost: ipc.loc");
    }
    Reply reply = call("echo", R"({"text":"still here"})");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, R"("still here")");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto& socket : idle) EXPECT_TRUE(socket->closed_by_bridge(deadline));
    EXPECT_EQ(call("echo", R"({"text":"after"})").body, R"("after")");
    EXPECT_LE(peak_connections(), kMaxConnections);
}

TEST_F(BridgeTest, CutsGrantedCallsWhoseBodiesStallAtTheBodyDeadline) {
    // Every slot holds a caller with the token whose head declares 100,000
    // bytes of body, of which it sends 3.
    const std::string stalling = fmt::format(
        "POST /echo HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\npavix-token: {}\r\n"
        "Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n{{\"t",
        token("main"));
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t before = bytes_received();
    std::vector<std::unique_ptr<LoopbackSocket>> stalled;
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
        stalled.push_back(std::make_unique<LoopbackSocket>(port_));
        stalled.back()->write(stalling);
    }
    // Every head read, so every slot holds a granted call.
    ASSERT_TRUE(eventually([&] { return bytes_received() - before >= kMaxConnections * stalling.size(); }));
    ASSERT_EQ(bytes_received() - before, kMaxConnections * stalling.size());
    // A whole call behind them gets a slot once they are cut.
    EXPECT_EQ(call("echo", R"({"text":"after"})").body, R"("after")");
    EXPECT_GE(std::chrono::steady_clock::now() - start, kBodyTimeout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto& socket : stalled) {
        const auto answered = socket->bytes_until_closed(deadline);
        ASSERT_TRUE(answered.has_value());
        EXPECT_EQ(*answered, 0u);
    }
}

TEST_F(BridgeTest, KeepsThePagesIdleConnectionWhenCallersFillTheCap) {
    LoopbackSocket page(port_);
    page.write(echo_request("first"));
    EXPECT_EQ(read_reply(page).body, R"("first")");
    // Strangers, each with the start of a head, fill every other slot and
    // queue beyond the cap.
    std::vector<std::unique_ptr<LoopbackSocket>> strangers;
    for (std::size_t i = 0; i < kMaxConnections + 16; ++i) {
        strangers.push_back(std::make_unique<LoopbackSocket>(port_));
        strangers.back()->write("G");
    }
    ASSERT_TRUE(cap_reached());
    page.write(echo_request("second"));
    EXPECT_EQ(read_reply(page).body, R"("second")");
}

TEST_F(BridgeTest, AnswersEveryCallerOfAFloodInTurnAndWritesOnlyForThoseAnswered) {
    // A thousand callers each connect and send a whole call of a command
    // that writes, all before any answer is read: the cap is reached, and
    // room is made again and again while requests are being read.
    constexpr int kCallers = 1000;
    allow_open_files(kCallers);
    if (HasFatalFailure()) return;
    auto callers = send_calls("save", "caller ", kCallers);
    int answered = 0;
    for (int i = 0; i < kCallers; ++i) {
        const auto reply = reply_if_any(*callers[i]);
        if (!reply) continue;
        EXPECT_EQ(reply->body, fmt::format(R"("caller {}")", i));
        answered += reply->status == 200u;
    }
    EXPECT_EQ(answered, kCallers);
    EXPECT_LE(peak_connections(), kMaxConnections);
    callers.clear();
    EXPECT_EQ(writes_once_all_closed(), answered) << "writes applied without an answer";
}

TEST_F(BridgeTest, AnswersACallWhileSlowHeadsHoldEverySlot) {
    std::vector<std::unique_ptr<LoopbackSocket>> slow;
    for (std::size_t i = 0; i < kMaxConnections; ++i) slow.push_back(std::make_unique<LoopbackSocket>(port_));
    // Each sends the next byte of a head once a second.
    const std::string head = echo_request("slow");
    std::mutex mutex;
    std::condition_variable_any tick;
    std::atomic<std::size_t> dripped = 0;
    std::jthread drip([&](std::stop_token stop) {
        for (std::size_t sent = 0; sent < head.size() && !stop.stop_requested(); ++sent) {
            for (auto& socket : slow) socket->try_write(head.substr(sent, 1));
            dripped = sent + 1;
            std::unique_lock lock(mutex);
            tick.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
        }
    });
    const Reply reply = call("echo", R"({"text":"in time"})");
    EXPECT_EQ(reply.body, R"("in time")");
    // Answered once the slow heads' time was up, long before any of them
    // was whole (however busy the machine).
    EXPECT_LT(dripped.load(), head.size() / 2) << "bytes of the slow heads sent before the answer";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (auto& socket : slow) EXPECT_TRUE(socket->closed_by_bridge(deadline));
}

constexpr std::string_view kLargeFileRequest = "GET /large.js HTTP/1.1\r\nHost: pavix.localhost\r\n\r\n";

// The bridge with a header timeout that no setup on a busy machine comes
// near: callers that have begun their heads keep their slots meanwhile.
// Quitting lets the answers of calls under way go out, the call that quits
// among them, and refuses what comes meanwhile: no command runs for it.
TEST_F(BridgeTest, TheCallThatQuitsTheApplicationIsAnsweredBeforeItEnds) {
    const Reply reply = call("quit", "{}");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, R"("quitting")");
    end_app();
}

TEST_F(BridgeTest, QuittingWaitsForTheCallsUnderWayAndRefusesTheCallsThatCome) {
    LoopbackSocket held(port_);
    held.write(call_request("hold", "a"));
    ASSERT_TRUE(eventually([this] { return held_calls() == 1; }));
    app_->exit(0);
    const Reply refused = call("save", R"({"text":"late"})");
    EXPECT_EQ(refused.status, 503u);
    EXPECT_EQ(refused.body, "The application is quitting.");
    EXPECT_EQ(answer_held(), 1u);
    const Reply answered = read_reply(held);
    EXPECT_EQ(answered.status, 200u);
    EXPECT_EQ(answered.body, R"("held")");
    end_app();
    EXPECT_EQ(writes_, 0);
}

// Quitting under a flood of writing calls with slow writes: the calls that
// had started when it came answer within the grace; those still waiting for
// a worker, and those that come meanwhile, are refused and never run. So a
// call is either answered or not applied, also once the application is gone.
class BridgeQuitUnderLoadTest : public BridgeTest {
protected:
    static constexpr auto kSaveTime = std::chrono::milliseconds(600);

    // Far longer than a call under way takes (kSaveTime), far shorter than
    // the granted calls waiting for a worker would: up to the connection
    // cap of them, four at a time.
    QuitWindow quit_window() const override { return {.work = std::chrono::seconds(3)}; }
};

TEST_F(BridgeQuitUnderLoadTest, EveryCallIsAnsweredOrNeverApplied) {
    constexpr int kCalls = 200;
    allow_open_files(kCalls);
    save_time_ = kSaveTime;
    auto callers = send_calls("save", "c", kCalls);
    ASSERT_TRUE(eventually([this] { return writes_ >= 4; }));
    // As the quit thread ends the application; once it is gone the pools'
    // threads have ended too, and nothing more runs.
    end_app();
    std::set<std::string> answered;
    std::set<std::string> refused;
    for (int i = 0; i < kCalls; ++i) {
        const std::optional<Reply> reply = reply_if_any(*callers[i]);
        if (reply && reply->status == 200) {
            EXPECT_EQ(reply->body, fmt::format(R"("c{}")", i));
            answered.insert(fmt::format("c{}", i));
        } else if (reply) {
            EXPECT_EQ(reply->status, 503u);
            EXPECT_EQ(reply->body, "The application is quitting.");
            refused.insert(fmt::format("c{}", i));
        }
    }
    const std::set<std::string> applied(saved_.begin(), saved_.end());
    EXPECT_EQ(applied, answered);
    EXPECT_GE(answered.size(), 4u);
    EXPECT_FALSE(refused.empty());
    for (const std::string& call : refused) EXPECT_FALSE(applied.contains(call)) << call;
}

class BridgeShortQuitTest : public BridgeTest {
protected:
    QuitWindow quit_window() const override { return {.work = std::chrono::milliseconds(50)}; }
};

TEST_F(BridgeShortQuitTest, ACallThatNeverAnswersHoldsTheEndOnlyForTheGrace) {
    LoopbackSocket held(port_);
    held.write(call_request("hold", "a"));
    ASSERT_TRUE(eventually([this] { return held_calls() == 1; }));
    end_app();
    EXPECT_TRUE(held.closed_by_bridge());
}

// Quitting while every worker stays busy through the grace: the calls
// waiting for a worker are answered at once, and those under way are cut
// short as the grace ends (the application's cut refuses what they would
// change), so that each answers in the time left or never applies.
class BridgeQuitWhileBusyTest : public BridgeTest {
protected:
    // The answers of the calls cut short have as long as a busy machine may
    // need for the saves to come back once let go.
    QuitWindow quit_window() const override {
        return {.work = std::chrono::milliseconds(200), .answers = std::chrono::seconds(60)};
    }
    void configure(Builder& builder) override {
        builder.on_cut_short([this] { cut_ = true; });
    }
};

TEST_F(BridgeQuitWhileBusyTest, CallsWaitingForAWorkerAreRefusedAtOnceAndThoseCutShortAnswerWithoutApplying) {
    // Four saves take the four workers until the test lets them go, long
    // after the grace; eight more wait for a worker.
    constexpr int kCalls = 12;
    hold_saves(true);
    cut_saves_ = true;
    auto callers = send_calls("save", "c", kCalls);
    ASSERT_TRUE(eventually([this] { return saving_ == 4; }));
    EXPECT_EQ(call("quit", "{}").body, R"("quitting")");
    // The waiting ones are answered while the workers are still busy.
    const auto answered_so_far = [&] { return std::ranges::count_if(callers, [](auto& c) { return c->readable(); }); };
    ASSERT_TRUE(eventually([&] { return answered_so_far() == 8; })) << answered_so_far() << " answered";
    for (auto& caller : callers) {
        if (!caller->readable()) continue;
        const Reply reply = read_reply(*caller);
        EXPECT_EQ(reply.status, 503u);
        EXPECT_EQ(reply.body, "The application is quitting.");
    }
    // Those under way were cut short as the grace ended: let go, each is
    // refused what it would write, and says so.
    ASSERT_TRUE(eventually([this] { return cut_.load(); }));
    hold_saves(false);
    int cut = 0;
    for (auto& caller : callers) {
        const std::optional<Reply> reply = reply_if_any(*caller);
        if (!reply) continue;  // read above
        EXPECT_EQ(reply->status, 400u) << reply->body;
        EXPECT_EQ(reply->body, "cut short");
        ++cut;
    }
    EXPECT_EQ(cut, 4);
    end_app();
    EXPECT_TRUE(saved_.empty()) << "applied: " << saved_.front();
}

// The application's Quit comes on a connection of its own while every slot
// holds a call that has yet to answer, and more wait: it is answered at
// once, ahead of them, and they are served in turn.
class BridgeQuitAheadTest : public BridgeTest {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeTest::options();
        options.max_connections = 4;
        return options;
    }
    void configure(Builder& builder) override {
        builder.serve_first("echo");
        builder.serve_first("quit");
    }
};

TEST_F(BridgeQuitAheadTest, ACallServedFirstIsAnsweredAheadOfCallsWaitingForASlot) {
    auto holding = send_calls("hold", "h", 4);
    ASSERT_TRUE(eventually([this] { return held_calls() == 4; }));
    // Two more wait for a slot; the one served first comes after them.
    auto waiting = send_calls("hold", "w", 2);
    EXPECT_EQ(call("echo", R"({"text":"first"})").body, R"("first")");
    EXPECT_EQ(held_calls(), 4u) << "the waiting calls have yet to start";
    EXPECT_EQ(peak_connections(), 4u);
    // The slots free: the waiting calls run, in turn.
    EXPECT_EQ(answer_held(), 4u);
    for (auto& socket : holding) EXPECT_EQ(read_reply(*socket).body, R"("held")");
    ASSERT_TRUE(eventually([this] { return held_calls() == 2; }));
    EXPECT_EQ(answer_held(), 2u);
    for (auto& socket : waiting) EXPECT_EQ(read_reply(*socket).body, R"("held")");
}

// More callers wait than there are slots, and more than the slots again:
// the Quit, on a new connection behind them all, is read and answered ahead
// of every one, and each call that waited for a slot is answered 503, none
// closed unanswered, also when the calls under way answer at once.
TEST_F(BridgeQuitAheadTest, TheQuitIsAnsweredAheadOfEveryWaitingCallerAndEachOfThemIsRefused) {
    constexpr int kWaiting = 70;
    allow_open_files(2 * kWaiting);
    auto holding = send_calls("hold", "h", 4);
    ASSERT_TRUE(eventually([this] { return held_calls() == 4; }));
    auto waiting = send_calls("hold", "w", kWaiting);
    EXPECT_EQ(call("quit", "{}").body, R"("quitting")");
    EXPECT_EQ(answer_held(), 4u);
    for (auto& socket : holding) EXPECT_EQ(read_reply(*socket).body, R"("held")");
    for (auto& socket : waiting) {
        const std::optional<Reply> reply = reply_if_any(*socket);
        ASSERT_TRUE(reply) << "closed unanswered";
        EXPECT_EQ(reply->status, 503u);
        EXPECT_EQ(reply->body, "The application is quitting.");
    }
    EXPECT_EQ(held_calls(), 0u) << "a waiting call ran";
    end_app();
}

class BridgePatientTest : public BridgeTest {
protected:
    BridgeOptions options() const override {
        BridgeOptions options = BridgeTest::options();
        options.header_timeout = std::chrono::seconds(60);
        return options;
    }
};

TEST_F(BridgePatientTest, AnswersACallWhileUnreadAnswersHoldEverySlot) {
    // Every slot holds a caller that asks for a large file and reads none of
    // it. Each first sends one byte, so that every slot is taken before any
    // answer's write deadline runs.
    const std::uint64_t before = bytes_received();
    std::vector<std::unique_ptr<LoopbackSocket>> stalled;
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
        stalled.push_back(std::make_unique<LoopbackSocket>(port_, kReceiveBuffer));
        stalled.back()->write(kLargeFileRequest.substr(0, 1));
    }
    ASSERT_TRUE(cap_reached());
    for (auto& socket : stalled) socket->write(kLargeFileRequest.substr(1));
    ASSERT_TRUE(eventually([&] { return bytes_received() - before >= kMaxConnections * kLargeFileRequest.size(); }));
    const Reply reply = call("echo", R"({"text":"in time"})");
    EXPECT_EQ(reply.body, R"("in time")");
    // Each was closed with its answer cut short. Reading one still open
    // would let its answer through, so wait until the bridge gave up on all.
    ASSERT_TRUE(eventually([this] { return open_connections() == 0; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto& socket : stalled) {
        const auto received = socket->bytes_until_closed(deadline);
        ASSERT_TRUE(received.has_value());
        EXPECT_LT(*received, large_file().size());
    }
}

TEST_F(BridgeTest, AnswersEveryPageCallOfABurstWhileStrangersPageFilesHoldEverySlot) {
    // Every slot holds a stranger that asked for a large file four times
    // over and takes its answers a little at a time.
    std::string four_requests;
    for (int i = 0; i < 4; ++i) four_requests += kLargeFileRequest;
    std::vector<std::unique_ptr<LoopbackSocket>> holders;
    const std::uint64_t before = bytes_received();
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
        holders.push_back(std::make_unique<LoopbackSocket>(port_, kReceiveBuffer));
        holders.back()->write(four_requests);
    }
    std::jthread reader([&holders](std::stop_token stop) {
        while (!stop.stop_requested()) {
            for (auto& holder : holders) holder->try_read();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ASSERT_TRUE(cap_reached());
    ASSERT_TRUE(eventually([&] { return bytes_received() - before >= kMaxConnections * kLargeFileRequest.size(); }));
    // Then a burst of calls without the token, the page's calls of a
    // command that writes among them, all sent before any answer is read.
    constexpr int kBurst = 500;
    constexpr int kPageCallEvery = 25;
    allow_open_files(kBurst + kMaxConnections);
    if (HasFatalFailure()) return;
    const std::string refused =
        "POST /save HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n"
        "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    std::vector<std::unique_ptr<LoopbackSocket>> burst;
    for (int i = 0; i < kBurst; ++i) {
        burst.push_back(std::make_unique<LoopbackSocket>(port_));
        burst.back()->write(i % kPageCallEvery == 0 ? call_request("save", fmt::format("page {}", i), Keep::close)
                                                    : refused);
    }
    int answered = 0;
    for (int i = 0; i < kBurst; i += kPageCallEvery) {
        const auto reply = reply_if_any(*burst[i]);
        if (!reply) continue;
        EXPECT_EQ(reply->body, fmt::format(R"("page {}")", i));
        answered += reply->status == 200u;
    }
    EXPECT_EQ(answered, kBurst / kPageCallEvery);
    reader.request_stop();
    reader.join();
    holders.clear();
    burst.clear();
    EXPECT_EQ(writes_once_all_closed(), answered) << "writes applied without an answer";
}

TEST_F(BridgeTest, SendsALargeAnswerWholeToACallerThatReadsSlowly) {
    // A few kilobytes every 80 ms: the whole takes longer than the write
    // timeout, no pause comes near it.
    LoopbackSocket socket(port_, kReceiveBuffer);
    socket.write(kLargeFileRequest);
    const auto start = std::chrono::steady_clock::now();
    const Reply reply = read_reply(socket, std::chrono::milliseconds(80));
    EXPECT_GT(std::chrono::steady_clock::now() - start, kWriteTimeout);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_TRUE(reply.body == large_file()) << reply.body.size() << " bytes of " << large_file().size();
}

TEST_F(BridgeTest, HoldsAnEventStreamWhosePageFallsBehindWithinBounds) {
    LoopbackSocket socket(port_, kReceiveBuffer);
    socket.write("GET /events?token=" + token("main") +
                 " HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n\r\n");
    std::string buffer;
    buffer.erase(0, socket.read_until(buffer, ": open\n\n"));
    const std::string payload = fmt::format(R"("{}")", std::string(64 * 1024, 'e'));
    // A page that reads nothing for longer than an answer may stall keeps
    // its stream, and then gets every event.
    for (int i = 0; i < 8; ++i) app_->emit_to("main", "big", payload);
    std::this_thread::sleep_for(kWriteTimeout + std::chrono::milliseconds(300));
    const std::string frame = "event: big\ndata: " + payload + "\n\n";
    for (int events = 0; events < 8;) {
        const std::size_t end = socket.read_until(buffer, "\n\n");
        // Keep-alives may come between events.
        if (!buffer.starts_with(": keep-alive")) {
            EXPECT_TRUE(buffer.compare(0, end, frame) == 0) << buffer.substr(0, 40);
            ++events;
        }
        buffer.erase(0, end);
    }
    // One that falls megabytes behind loses its stream.
    for (int i = 0; i < 80; ++i) app_->emit_to("main", "big", payload);
    EXPECT_TRUE(socket.closed_by_bridge());
}

TEST_F(BridgeTest, AnswersCorsOnlyForThePageOrigin) {
    Reply reply = request(method::options, "/echo", "ipc.localhost", "http://pavix.localhost", "");
    EXPECT_EQ(reply.status, 204u);
    EXPECT_EQ(reply.allow_origin, "http://pavix.localhost");
    reply = request(method::options, "/echo", "ipc.localhost", "http://evil.example", "");
    EXPECT_EQ(reply.status, 403u);
    EXPECT_EQ(reply.allow_origin, "");
}

// Reads the event stream of one window until `count` events arrived.
std::vector<std::string> read_events(unsigned short port, const std::string& token, std::size_t count,
                                     std::promise<void>& open) {
    LoopbackSocket socket(port);
    const std::string head =
        "GET /events?token=" + token + " HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n\r\n";
    socket.write(head);
    std::string buffer;
    socket.read_until(buffer, ": open\n\n");
    buffer.clear();
    open.set_value();
    std::vector<std::string> events;
    while (events.size() < count) {
        const std::size_t end = socket.read_until(buffer, "\n\n") - 2;
        const std::string frame = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        if (frame.starts_with("event: ")) events.push_back(frame);
    }
    return events;
}

TEST_F(BridgeTest, AnEventReachesOnlyTheWindowItIsSentTo) {
    std::promise<void> main_open, bar_open;
    auto main_events = std::async(std::launch::async, [&] { return read_events(port_, token("main"), 2, main_open); });
    auto bar_events =
        std::async(std::launch::async, [&] { return read_events(port_, token("recorder-bar"), 1, bar_open); });
    main_open.get_future().wait();
    bar_open.get_future().wait();
    app_->emit_to("recorder-bar", "recorder:heartbeat-request");
    app_->emit_to("main", "pavix://close-asked");
    app_->emit("recorder:state", R"({"state":"idle"})");
    EXPECT_EQ(main_events.get(), (std::vector<std::string>{"event: pavix://close-asked\ndata: null",
                                                           "event: recorder:state\ndata: {\"state\":\"idle\"}"}));
    EXPECT_EQ(bar_events.get(), std::vector<std::string>{"event: recorder:heartbeat-request\ndata: null"});
}

}  // namespace
}  // namespace pavix::framework::bridge_test
