#include "pavix/framework/bridge.h"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>

#include "pavix/framework/app.h"
#include "pavix/framework/args.h"

namespace pavix::framework {
namespace {

// The page's side of the bridge, over plain sockets: one request per
// connection, answers read up to their Content-Length.
namespace method {
constexpr std::string_view get = "GET";
constexpr std::string_view post = "POST";
constexpr std::string_view options = "OPTIONS";
}  // namespace method

// A connected socket to the bridge, closed when it goes; a receive buffer
// of `receive_buffer` bytes when given (the system doubles it).
class LoopbackSocket {
public:
    explicit LoopbackSocket(unsigned short port, int receive_buffer = 0)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the bridge");
        // A bridge that waits for what never comes fails the test, not hangs it.
        const timeval limit{.tv_sec = 20, .tv_usec = 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    void write(std::string_view data) {
        while (!data.empty()) {
            const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) throw std::runtime_error("the bridge closed the connection");
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    // Sends what the socket takes at once; a closed connection is no error.
    void try_write(std::string_view data) { (void)::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT); }
    // Reads until `buffer` holds `delimiter`; answers the position after it.
    std::size_t read_until(std::string& buffer, std::string_view delimiter) {
        std::size_t found;
        while ((found = buffer.find(delimiter)) == std::string::npos) read_some(buffer);
        return found + delimiter.size();
    }
    void read_some(std::string& buffer) {
        char chunk[4096];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) throw std::runtime_error("the bridge closed the connection");
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    // Whether the bridge closed the connection by `deadline` (what it still
    // sends is read and dropped).
    bool closed_by_bridge(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                           std::chrono::seconds(20)) {
        return bytes_until_closed(deadline).has_value();
    }
    // The bytes read and dropped until the bridge closed the connection;
    // nothing when it was not closed by `deadline`.
    std::optional<std::size_t> bytes_until_closed(std::chrono::steady_clock::time_point deadline) {
        char chunk[4096];
        std::size_t dropped = 0;
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got == 0 || (got < 0 && errno == ECONNRESET)) return dropped;
            if (got < 0) return std::nullopt;
            dropped += static_cast<std::size_t>(got);
        }
    }

private:
    int fd_;
};

// The value of a header in an answer's head, by name in any case.
std::string header_value(std::string_view head, std::string_view name) {
    for (std::size_t start = head.find("\r\n"); start != std::string_view::npos;) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? head.npos : end - start);
        const std::size_t colon = line.find(':');
        if (colon == name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
            return std::string(value);
        }
        start = end;
    }
    return {};
}

constexpr std::string_view kPage = "<!doctype html><title>t</title>";
constexpr std::string_view kPolicy = "default-src 'self'";

std::vector<unsigned char> brotli(std::string_view text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

struct Reply {
    unsigned status = 0;
    std::string body;
    std::string allow_origin;
    std::string policy;
    std::string content_type;
};

// The next answer on the connection, read up to its Content-Length; with a
// pause after each read of its body when given.
Reply read_reply(LoopbackSocket& socket, std::chrono::milliseconds pause = {}) {
    std::string buffer;
    const std::size_t head_end = socket.read_until(buffer, "\r\n\r\n");
    const std::string answer_head = buffer.substr(0, head_end - 2);
    const std::string length = header_value(answer_head, "Content-Length");
    const std::size_t body_size = length.empty() ? 0 : std::stoul(length);
    while (buffer.size() < head_end + body_size) {
        std::this_thread::sleep_for(pause);
        socket.read_some(buffer);
    }
    return {static_cast<unsigned>(std::stoul(answer_head.substr(answer_head.find(' ') + 1, 3))),
            buffer.substr(head_end, body_size), header_value(answer_head, "Access-Control-Allow-Origin"),
            header_value(answer_head, "Content-Security-Policy"), header_value(answer_head, "Content-Type")};
}

constexpr std::string_view kTooLarge = R"({"code":"tooLarge","message":"That is too much text."})";
constexpr std::uint64_t kEchoLimit = 256 * 1024;
constexpr std::uint64_t kDefaultLimit = 4096;
constexpr auto kHeaderTimeout = std::chrono::seconds(1);
constexpr auto kWriteTimeout = std::chrono::seconds(1);
constexpr std::size_t kMaxConnections = 64;
// Small socket buffers on both sides: an answer of a few times their size
// stalls when its caller reads nothing.
constexpr int kSendBuffer = 16 * 1024;
constexpr int kReceiveBuffer = 4 * 1024;

// A page file far larger than the socket buffers: numbered lines, so a piece
// lost or repeated shows.
const std::string& large_file() {
    static const std::string text = [] {
        std::string lines;
        for (int i = 0; lines.size() < 64 * 1024; ++i) lines += fmt::format("line {:06}\n", i);
        return lines;
    }();
    return text;
}

enum class Keep { open, close };

// A running App on the bridge, with the windows "main" and "recorder-bar".
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto root = std::filesystem::temp_directory_path() / ("pavix-bridge-" + std::to_string(::getpid()));
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        compressed_ = brotli(kPage);
        compressed_large_ = brotli(large_file());
        assets_[0] = {"/index.html", compressed_, kPage.size()};
        assets_[1] = {"/large.js", compressed_large_, large_file().size()};
        Context context;
        context.config.identifier = "com.zuvrak.test";
        context.config.security.csp = std::string(kPolicy);
        context.assets = AssetSet(assets_, {});
        context.permissions.grant("echo", "allow-echo", {"main"});
        context.permissions.grant("later", "allow-later", {"main"});
        context.permissions.grant("unbuilt", "allow-unbuilt", {"main"});
        context.permissions.grant(std::string(ops::kEventListen), "event:allow-listen", {"main", "recorder-bar"});
        context.body_limits = BodyLimits(kDefaultLimit);
        context.body_limits.set("echo", {kEchoLimit, std::string(kTooLarge)});
        Builder builder;
        builder.backend(std::make_unique<BridgeBackend>(BridgeOptions{.open_windows = false,
                                                                      .header_timeout = kHeaderTimeout,
                                                                      .write_timeout = kWriteTimeout,
                                                                      .max_connections = kMaxConnections,
                                                                      .send_buffer = kSendBuffer}));
        builder.invoke_handler([](Invoke call) {
            if (call.command == "echo") {
                auto text = arg<std::string>(call, "text");
                if (text)
                    call.responder.resolve(json::Value(*text));
                else
                    call.responder.reject_text(text.error());
                return true;
            }
            if (call.command == "later") {
                call.app->runtime().spawn([responder = call.responder] {
                    responder.reject(json::Object{{"code", "storage"}, {"message", "disk full"}});
                });
                return true;
            }
            return false;
        });
        std::promise<void> ready;
        builder.setup([&ready](App& app) -> std::expected<void, std::string> {
            for (const char* label : {"main", "recorder-bar"}) {
                WindowConfig config;
                config.label = label;
                config.url = std::string("index.html") + (std::string_view(label) == "main" ? "" : "?recorder-bar");
                app.create_window(config);
            }
            ready.set_value();
            return {};
        });
        app_ = std::move(*builder.build(std::move(context)));
        loop_ = std::thread([this] { app_->run(); });
        ready.get_future().wait();
        port_ = dynamic_cast<BridgeBackend&>(app_->backend()).port();
    }

    void TearDown() override {
        app_->exit(0);
        loop_.join();
        app_.reset();
    }

    std::string token(std::string_view label) {
        const std::string& address = app_->window(label)->page_address();
        return address.substr(address.find("#token=") + 7);
    }

    Reply request(std::string_view verb, std::string target, std::string host, std::string origin,
                  std::string token_value, std::string body = {}, std::string content_type = "application/json") {
        LoopbackSocket socket(port_);
        std::string head = std::string(verb) + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        if (!origin.empty()) head += "Origin: " + origin + "\r\n";
        if (!token_value.empty()) head += "pavix-token: " + token_value + "\r\n";
        if (!body.empty() || verb == method::post)
            head += "Content-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        socket.write(head + "\r\n" + body);
        return read_reply(socket);
    }

    std::uint64_t bytes_received() { return dynamic_cast<BridgeBackend&>(app_->backend()).bytes_received(); }

    Reply call(std::string command, std::string body, std::string label = "main") {
        return request(method::post, "/" + command, "ipc.localhost", "http://pavix.localhost", token(label), body);
    }

    // A whole echo call from the main window, on a connection kept open or
    // closed after its answer.
    std::string echo_request(std::string_view text, Keep keep = Keep::open) {
        const std::string body = fmt::format(R"({{"text":"{}"}})", text);
        return fmt::format(
            "POST /echo HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\npavix-token: {}\r\n"
            "Content-Type: application/json\r\nContent-Length: {}\r\n{}\r\n{}",
            token("main"), body.size(), keep == Keep::open ? "" : "Connection: close\r\n", body);
    }

    std::size_t peak_connections() { return dynamic_cast<BridgeBackend&>(app_->backend()).peak_connections(); }

    // Whether the bridge came to have as many connections open as it keeps
    // (waiting for it a while).
    bool cap_reached() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (peak_connections() < kMaxConnections && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return peak_connections() == kMaxConnections;
    }

    std::array<EmbeddedAsset, 2> assets_;
    std::vector<unsigned char> compressed_;
    std::vector<unsigned char> compressed_large_;
    std::unique_ptr<App> app_;
    std::thread loop_;
    unsigned short port_ = 0;
};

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

TEST_F(BridgeTest, KeepsThePagesIdleConnectionWhenCallersFillTheCap) {
    LoopbackSocket page(port_);
    page.write(echo_request("first"));
    EXPECT_EQ(read_reply(page).body, R"("first")");
    // Strangers fill every other slot and queue beyond the cap.
    std::vector<std::unique_ptr<LoopbackSocket>> strangers;
    for (std::size_t i = 0; i < kMaxConnections + 16; ++i) strangers.push_back(std::make_unique<LoopbackSocket>(port_));
    ASSERT_TRUE(cap_reached());
    page.write(echo_request("second"));
    EXPECT_EQ(read_reply(page).body, R"("second")");
}

// Lets the process open `count` more files, raising its soft limit toward
// the hard one when needed.
void allow_open_files(rlim_t count) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t wanted = count + 256;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ASSERT_TRUE(limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        << "the test needs " << wanted << " open files; the hard limit is " << limit.rlim_max;
}

TEST_F(BridgeTest, AnswersEveryCallerOfAFloodInTurn) {
    // A thousand callers connect at once, then each sends a whole call.
    constexpr int kCallers = 1000;
    allow_open_files(kCallers);
    if (HasFatalFailure()) return;
    std::vector<std::unique_ptr<LoopbackSocket>> callers;
    for (int i = 0; i < kCallers; ++i) callers.push_back(std::make_unique<LoopbackSocket>(port_));
    ASSERT_TRUE(cap_reached());
    for (int i = 0; i < kCallers; ++i) callers[i]->write(echo_request(fmt::format("caller {}", i), Keep::close));
    int answered = 0;
    for (int i = 0; i < kCallers; ++i) {
        SCOPED_TRACE(i);
        const Reply reply = read_reply(*callers[i]);
        EXPECT_EQ(reply.body, fmt::format(R"("caller {}")", i));
        answered += reply.status == 200u;
    }
    EXPECT_EQ(answered, kCallers);
    EXPECT_EQ(peak_connections(), kMaxConnections);
}

TEST_F(BridgeTest, AnswersACallWhileSlowHeadsHoldEverySlot) {
    std::vector<std::unique_ptr<LoopbackSocket>> slow;
    for (std::size_t i = 0; i < kMaxConnections; ++i) slow.push_back(std::make_unique<LoopbackSocket>(port_));
    // Each sends the next byte of a head once a second.
    const std::string head = echo_request("slow");
    std::mutex mutex;
    std::condition_variable_any tick;
    std::jthread drip([&](std::stop_token stop) {
        for (std::size_t sent = 0; sent < head.size() && !stop.stop_requested(); ++sent) {
            for (auto& socket : slow) socket->try_write(head.substr(sent, 1));
            std::unique_lock lock(mutex);
            tick.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const Reply reply = call("echo", R"({"text":"in time"})");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.body, R"("in time")");
    EXPECT_LE(took, kHeaderTimeout + std::chrono::seconds(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (auto& socket : slow) EXPECT_TRUE(socket->closed_by_bridge(deadline));
}

constexpr std::string_view kLargeFileRequest = "GET /large.js HTTP/1.1\r\nHost: pavix.localhost\r\n\r\n";

TEST_F(BridgeTest, AnswersACallWhileUnreadAnswersHoldEverySlot) {
    // Every slot holds a caller that asks for a large file and reads none of it.
    std::vector<std::unique_ptr<LoopbackSocket>> stalled;
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
        stalled.push_back(std::make_unique<LoopbackSocket>(port_, kReceiveBuffer));
        stalled.back()->write(kLargeFileRequest);
    }
    ASSERT_TRUE(cap_reached());
    const auto start = std::chrono::steady_clock::now();
    const Reply reply = call("echo", R"({"text":"in time"})");
    EXPECT_EQ(reply.body, R"("in time")");
    EXPECT_LE(std::chrono::steady_clock::now() - start, kWriteTimeout + std::chrono::seconds(1));
    // Each was closed with its answer cut short. Reading one still open
    // would let its answer through, so wait out every write deadline first.
    std::this_thread::sleep_until(start + kWriteTimeout + std::chrono::seconds(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (auto& socket : stalled) {
        const auto received = socket->bytes_until_closed(deadline);
        ASSERT_TRUE(received.has_value());
        EXPECT_LT(*received, large_file().size());
    }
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
}  // namespace pavix::framework
