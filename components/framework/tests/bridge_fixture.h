#pragma once
// The bridge's test bench: a running App on the bridge with the windows
// "main" and "recorder-bar", and the page's side of the bridge over plain
// sockets.

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/framework/bridge.h"

namespace pavix::framework::bridge_test {

// The page's side of the bridge, over plain sockets: one request per
// connection, answers read up to their Content-Length.
namespace method {
constexpr std::string_view get = "GET";
constexpr std::string_view post = "POST";
constexpr std::string_view options = "OPTIONS";
}  // namespace method

// A socket connected to the bridge; a receive buffer of `receive_buffer`
// bytes when given (the system doubles it).
inline int connect_to_bridge(unsigned short port, int receive_buffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot connect to the bridge");
    }
    return fd;
}

// A connected socket to the bridge, closed when it goes.
class LoopbackSocket {
public:
    explicit LoopbackSocket(unsigned short port, int receive_buffer = 0)
        : fd_(connect_to_bridge(port, receive_buffer)) {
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
    // Reads and drops what has come, up to a kilobyte, without waiting; a
    // closed connection is no error.
    void try_read() {
        char chunk[1024];
        (void)::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    }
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
    // Whether an answer (or the connection's end) has come to be read.
    bool readable() {
        pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
        return ::poll(&ready, 1, 0) > 0;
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
inline std::string header_value(std::string_view head, std::string_view name) {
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
constexpr std::string_view kPolicy = "default-src 'self'; connect-src http://ipc.localhost";
// A page that tells the application it arrived, with its window's token.
constexpr std::string_view kArrivalPage = "<!doctype html><title>t</title><script src=\"/arrive.js\"></script>";
constexpr std::string_view kArrivalScript =
    "fetch('http://ipc.localhost/arrive', {method: 'POST', headers: {'pavix-token': "
    "sessionStorage.getItem('pavix-window-token')}});\n";

inline std::vector<unsigned char> brotli(std::string_view text) {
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
inline Reply read_reply(LoopbackSocket& socket, std::chrono::milliseconds pause = {}) {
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

// The next answer on the connection, or nothing when the bridge closed the
// connection (or sent nothing for 20 s) before the whole answer came.
inline std::optional<Reply> reply_if_any(LoopbackSocket& socket) {
    try {
        return read_reply(socket);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

constexpr std::string_view kTooLarge = R"({"code":"tooLarge","message":"That is too much text."})";
constexpr std::uint64_t kEchoLimit = 256 * 1024;
constexpr std::uint64_t kDefaultLimit = 4096;
constexpr auto kHeaderTimeout = std::chrono::seconds(1);
constexpr auto kWriteTimeout = std::chrono::seconds(1);
constexpr auto kBodyTimeout = std::chrono::seconds(1);
constexpr std::size_t kMaxConnections = 64;
// Small socket buffers on both sides: an answer of a few times their size
// stalls when its caller reads nothing.
constexpr int kSendBuffer = 16 * 1024;
constexpr int kReceiveBuffer = 4 * 1024;

// A page file far larger than the socket buffers: numbered lines, so a piece
// lost or repeated shows.
inline const std::string& large_file() {
    static const std::string text = [] {
        std::string lines;
        for (int i = 0; lines.size() < 64 * 1024; ++i) lines += fmt::format("line {:06}\n", i);
        return lines;
    }();
    return text;
}

// Whether `done` comes true, looked at again and again; false only when it
// has not after far longer than a busy machine needs.
template <class Done>
bool eventually(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

enum class Keep { open, close };

// A running App on the bridge, with the windows "main" and "recorder-bar";
// a window labelled "arrival" may call "arrive", which the test can wait for.
class BridgeTest : public ::testing::Test {
protected:
    // The bridge as the tests run it: short timeouts and small buffers.
    virtual BridgeOptions options() const {
        return {.open_windows = false,
                .header_timeout = kHeaderTimeout,
                .body_timeout = kBodyTimeout,
                .write_timeout = kWriteTimeout,
                .max_connections = kMaxConnections,
                .send_buffer = kSendBuffer};
    }
    // Quitting waits for answers as long as a busy machine may need.
    virtual QuitWindow quit_window() const { return {.work = std::chrono::seconds(60)}; }

    // What a test adds to the application before it is built.
    virtual void configure(Builder&) {}

    void SetUp() override {
        ::setenv("XDG_DATA_HOME", data_home().c_str(), 1);
        compressed_.reserve(assets_.size());
        for (const auto& [path, text] :
             {std::pair{"/arrive.html", kArrivalPage}, std::pair{"/arrive.js", kArrivalScript},
              std::pair{"/index.html", kPage}, std::pair{"/large.js", std::string_view(large_file())}}) {
            compressed_.push_back(brotli(text));
            assets_[compressed_.size() - 1] = {path, compressed_.back(), text.size()};
        }
        Context context;
        context.config.identifier = "com.zuvrak.test";
        context.config.security.csp = std::string(kPolicy);
        context.assets = AssetSet(assets_, {});
        context.permissions.grant("echo", "allow-echo", {"main"});
        context.permissions.grant("later", "allow-later", {"main"});
        context.permissions.grant("save", "allow-save", {"main"});
        context.permissions.grant("unbuilt", "allow-unbuilt", {"main"});
        context.permissions.grant("arrive", "allow-arrive", {"arrival"});
        context.permissions.grant("quit", "allow-quit", {"main"});
        context.permissions.grant("hold", "allow-hold", {"main"});
        context.permissions.grant(std::string(ops::kEventListen), "event:allow-listen",
                                  {"main", "recorder-bar", "keeper", "bar"});
        context.body_limits = BodyLimits(kDefaultLimit);
        context.body_limits.set("echo", {kEchoLimit, std::string(kTooLarge)});
        Builder builder;
        builder.backend(std::make_unique<BridgeBackend>(options()));
        builder.quit_window(quit_window());
        builder.invoke_handler([this](Invoke call) {
            if (call.command == "echo") {
                auto text = arg<std::string>(call, "text");
                if (text)
                    call.responder.resolve(json::Value(*text));
                else
                    call.responder.reject_text(text.error());
                return true;
            }
            if (call.command == "arrive") {
                {
                    std::scoped_lock lock(arrival_mutex_);
                    arrived_ = true;
                }
                arrival_.notify_all();
                call.responder.resolve(json::Value(nullptr));
                return true;
            }
            if (call.command == "save") {
                // A command that writes, as the application's commands run:
                // some work on a worker (save_time_), then a write the test
                // counts, then the answer.
                App& app = *call.app;
                app.spawn_call(std::move(call), [this](Invoke& started) {
                    auto text = arg<std::string>(started, "text");
                    if (!text) return started.responder.reject_text(text.error());
                    ++saving_;
                    std::this_thread::sleep_for(save_time_.load());
                    {
                        std::unique_lock lock(saves_mutex_);
                        saves_go_.wait(lock, [this] { return !saves_held_; });
                    }
                    // Cut short meanwhile (App::cut_short): the write is refused.
                    if (cut_saves_ && cut_) return started.responder.reject_text("cut short");
                    {
                        std::scoped_lock lock(saved_mutex_);
                        saved_.push_back(*text);
                    }
                    ++writes_;
                    started.responder.resolve(json::Value(*text));
                });
                return true;
            }
            if (call.command == "quit") {
                // Ends the application before it answers, as quitting does
                // from a thread of its own.
                call.app->exit(0);
                call.responder.resolve(json::Value("quitting"));
                return true;
            }
            if (call.command == "hold") {
                // Answers only when the test lets it (answer_held).
                std::scoped_lock lock(held_mutex_);
                held_.push_back(call.responder);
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
        configure(builder);
        std::promise<void> ready;
        builder.setup([&ready](App& app) -> std::expected<void, std::string> {
            for (const char* label : {"main", "recorder-bar"}) {
                WindowConfig config;
                config.label = label;
                config.url = std::string("index.html") + (std::string_view(label) == "main" ? "" : "?recorder-bar");
                config.visible = false;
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
        if (app_) end_app();
        std::error_code ignored;
        std::filesystem::remove_all(data_home(), ignored);
    }
    void end_app() {
        app_->exit(0);
        loop_.join();
        {
            // A call held to the end is let go while its loop is still there.
            std::scoped_lock lock(held_mutex_);
            held_.clear();
        }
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
    std::string echo_request(std::string_view text, Keep keep = Keep::open) { return call_request("echo", text, keep); }
    // A whole call of an echoing command ("echo", "save") from the main window.
    std::string call_request(std::string_view command, std::string_view text, Keep keep = Keep::open) {
        const std::string body = fmt::format(R"({{"text":"{}"}})", text);
        return fmt::format(
            "POST /{} HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\npavix-token: {}\r\n"
            "Content-Type: application/json\r\nContent-Length: {}\r\n{}\r\n{}",
            command, token("main"), body.size(), keep == Keep::open ? "" : "Connection: close\r\n", body);
    }

    // `count` callers, each on a connection of its own sending a whole call
    // of `command` whose text is `prefix` and its number, the connection
    // closed after the answer; no answer read yet.
    std::vector<std::unique_ptr<LoopbackSocket>> send_calls(std::string_view command, std::string_view prefix,
                                                            int count) {
        std::vector<std::unique_ptr<LoopbackSocket>> sockets;
        for (int i = 0; i < count; ++i) {
            sockets.push_back(std::make_unique<LoopbackSocket>(port_));
            sockets.back()->write(call_request(command, fmt::format("{}{}", prefix, i), Keep::close));
        }
        return sockets;
    }

    // The writes of the "save" calls, once every connection is gone and no
    // command is left to run.
    int writes_once_all_closed() {
        EXPECT_TRUE(eventually([this] { return open_connections() == 0; }));
        return writes_;
    }

    std::size_t open_connections() { return dynamic_cast<BridgeBackend&>(app_->backend()).open_connections(); }
    std::size_t peak_connections() { return dynamic_cast<BridgeBackend&>(app_->backend()).peak_connections(); }

    // Whether the bridge came to have as many connections open as it keeps.
    bool cap_reached() {
        return eventually([this] { return peak_connections() >= kMaxConnections; }) &&
               peak_connections() == kMaxConnections;
    }

    // Where the application keeps its files in this process's tests.
    static std::filesystem::path data_home() {
        return std::filesystem::temp_directory_path() / ("pavix-bridge-" + std::to_string(::getpid()));
    }

    // Whether the "arrival" window's page called "arrive" by `deadline`.
    bool arrived_by(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(arrival_mutex_);
        return arrival_.wait_until(lock, deadline, [this] { return arrived_; });
    }

    // Answers the "hold" calls that wait; answers how many there were.
    std::size_t answer_held() {
        std::vector<Responder> held;
        {
            std::scoped_lock lock(held_mutex_);
            held.swap(held_);
        }
        for (const Responder& responder : held) responder.resolve(json::Value("held"));
        return held.size();
    }
    std::size_t held_calls() {
        std::scoped_lock lock(held_mutex_);
        return held_.size();
    }

    // The "save" calls that started, and those that wrote, and their texts.
    std::atomic<int> saving_ = 0;
    std::atomic<int> writes_ = 0;
    // Whether the application's work was cut short (set by a test's
    // Builder::on_cut_short), and whether "save" then refuses to write.
    std::atomic<bool> cut_ = false;
    std::atomic<bool> cut_saves_ = false;
    // While held, a "save" waits before it writes until hold_saves(false).
    void hold_saves(bool held) {
        {
            std::scoped_lock lock(saves_mutex_);
            saves_held_ = held;
        }
        saves_go_.notify_all();
    }
    std::mutex saves_mutex_;
    std::condition_variable saves_go_;
    bool saves_held_ = false;  // guarded by saves_mutex_
    std::mutex saved_mutex_;
    std::vector<std::string> saved_;
    // How long a "save" call works before it writes.
    std::atomic<std::chrono::milliseconds> save_time_{std::chrono::milliseconds(3)};
    std::mutex held_mutex_;
    std::vector<Responder> held_;
    std::array<EmbeddedAsset, 4> assets_;
    std::vector<std::vector<unsigned char>> compressed_;
    std::mutex arrival_mutex_;
    std::condition_variable arrival_;
    bool arrived_ = false;
    std::unique_ptr<App> app_;
    std::thread loop_;
    unsigned short port_ = 0;
};

// Lets the process open `count` more files, raising its soft limit toward
// the hard one when needed.
inline void allow_open_files(rlim_t count) {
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

}  // namespace pavix::framework::bridge_test
