// The page server under floods of local callers. The bridge runs as the
// application runs it (its default timeouts, at most 64 connections open,
// the application's own embedded page) with one command, "save", granted to
// the main window: a write of a few milliseconds on a worker (a counter
// goes up), then its answer, as the page's saving commands are. For a few
// seconds the page calls it, one call after another on a connection it
// opened before the flood and keeps open, and at the same time one call
// after another on a new connection each, alone and then while 1,000 other
// callers flood the server, one kind of flood at a time:
//
//   complete      whole calls with the main window's token, each on a new
//                 connection, its answer read to the end
//   idle          connections that send nothing (connected again at once
//                 when the bridge closes them, as every flood below is)
//   slow head     one byte of a call's head a second
//   refused call  a call without the token every 3 s
//   missing file  a request for a page file that is not there every 3 s
//   page file     the largest page file asked for and read, again and again
//
// Printed side by side: the 99th-percentile time of the page's calls of each
// kind (a call unanswered after 10 s counts as slower than that), the calls
// with the token (the page's and a flood's) left unanswered, the writes the
// server applied for calls it left unanswered (both 0 expected) and the
// requests the flood had answered; then the time of one request for the
// largest page file on a quiet server.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_folder.h"
#include "context/embedded_assets.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/framework/bridge.h"
#include "ratio_reporter.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kRun = std::chrono::seconds(5);
// How long the flood runs before the page's calls are timed.
constexpr auto kBuildUp = std::chrono::seconds(2);
constexpr auto kCallLimit = std::chrono::seconds(10);
constexpr int kFlooders = 1000;
// The work of one "save" before it writes.
constexpr auto kSaveWork = std::chrono::milliseconds(2);

enum class Flood { none, complete, idle, slow_head, refused_call, missing_file, page_file };
constexpr const char* kFloodNames[] = {"alone",        "complete calls", "idle",     "slow head",
                                       "refused call", "missing file",   "page file"};

// The application's page server on a thread of its own.
class Server {
public:
    Server() {
        ::setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
        pavix::framework::Context context;
        context.config.identifier = "com.zuvrak.bench";
        context.assets = pavix::app::embedded_assets();
        context.permissions.grant("save", "allow-save", {"main"});
        for (const auto& asset : context.assets.all()) {
            if (asset.length > largest_file_size_) {
                largest_file_size_ = asset.length;
                largest_file_ = asset.path;
            }
        }
        pavix::framework::Builder builder;
        builder.backend(
            std::make_unique<pavix::framework::BridgeBackend>(pavix::framework::BridgeOptions{.open_windows = false}));
        builder.invoke_handler([this](pavix::framework::Invoke call) {
            if (call.command != "save") return false;
            auto text = pavix::framework::arg<std::string>(call, "text");
            if (!text) {
                call.responder.reject_text(text.error());
                return true;
            }
            ++saving_;
            call.app->runtime().spawn([this, text = std::move(*text), responder = call.responder] {
                std::this_thread::sleep_for(kSaveWork);
                ++writes_;
                --saving_;
                responder.resolve(pavix::json::Value(text));
            });
            return true;
        });
        std::promise<void> ready;
        builder.setup([&ready](pavix::framework::App& app) -> std::expected<void, std::string> {
            pavix::framework::WindowConfig config;
            config.label = "main";
            config.url = "index.html";
            app.create_window(config);
            ready.set_value();
            return {};
        });
        app_ = std::move(*builder.build(std::move(context)));
        loop_ = std::thread([this] { app_->run(); });
        ready.get_future().wait();
        const std::string& address = app_->window("main")->page_address();
        token_ = address.substr(address.find("#token=") + 7);
    }
    ~Server() {
        app_->exit(0);
        loop_.join();
    }

    [[nodiscard]] unsigned short port() const { return bridge().port(); }
    [[nodiscard]] tcp::endpoint endpoint() const { return {asio::ip::make_address("127.0.0.1"), port()}; }
    [[nodiscard]] std::size_t peak_connections() const { return bridge().peak_connections(); }
    [[nodiscard]] std::string_view largest_file() const { return largest_file_; }
    [[nodiscard]] std::size_t largest_file_size() const { return largest_file_size_; }
    [[nodiscard]] std::uint64_t writes() const { return writes_; }

    // Waits until the server has no connection open and no write under way
    // (at most a minute): every write of the calls made so far is in.
    void settle() const {
        const auto give_up = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < give_up && bridge().open_connections() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A session whose connection had closed would still go on to its
        // command: wait until no write has been under way for a while.
        for (auto quiet_since = Clock::now(); Clock::now() < give_up;) {
            if (saving_ > 0) quiet_since = Clock::now();
            if (Clock::now() - quiet_since >= std::chrono::milliseconds(200)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A call without the token and without a body, so that nothing but its
    // refusal stands between it and the next one on the same connection.
    [[nodiscard]] static std::string stranger_call() {
        return "POST /save HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n"
               "Content-Length: 0\r\n\r\n";
    }
    [[nodiscard]] std::string call(std::string_view text, bool close) const {
        const std::string body = fmt::format(R"({{"text":"{}"}})", text);
        return fmt::format(
            "POST /save HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\npavix-token: {}\r\n"
            "Content-Type: application/json\r\nContent-Length: {}\r\n{}\r\n{}",
            token_, body.size(), close ? "Connection: close\r\n" : "", body);
    }
    [[nodiscard]] static std::string page_file(std::string_view path, std::string_view method = "GET") {
        return fmt::format("{} {} HTTP/1.1\r\nHost: pavix.localhost\r\n\r\n", method, path);
    }

private:
    [[nodiscard]] pavix::framework::BridgeBackend& bridge() const {
        return dynamic_cast<pavix::framework::BridgeBackend&>(app_->backend());
    }

    pavix::bench::BenchFolder folder_;
    std::unique_ptr<pavix::framework::App> app_;
    std::thread loop_;
    std::string token_;
    std::string_view largest_file_;
    std::size_t largest_file_size_ = 0;
    std::atomic<std::uint64_t> writes_{0};
    std::atomic<int> saving_{0};
};

Server& server() {
    static Server instance;
    return instance;
}

// The length of an answer's body by its head, and whether the bridge closes
// the connection after it.
struct AnswerHead {
    unsigned status = 0;
    std::size_t body = 0;
    bool closes = false;
};

std::optional<AnswerHead> parse_head(std::string_view head) {
    if (!head.starts_with("HTTP/1.1 ") || head.size() < 12) return std::nullopt;
    AnswerHead parsed;
    parsed.status = static_cast<unsigned>(std::stoul(std::string(head.substr(9, 3))));
    if (const auto at = head.find("Content-Length: "); at != std::string_view::npos)
        parsed.body = std::stoul(std::string(head.substr(at + 16, head.find("\r\n", at) - at - 16)));
    parsed.closes = head.find("Connection: close") != std::string_view::npos;
    return parsed;
}

struct FloodCounts {
    std::atomic<std::uint64_t> answered{0};
    // The calls with the token a "complete calls" flood made, and those
    // answered; once `ending`, each flooder of that kind makes no new call
    // and ends, so that none is cut short by the flood's end.
    std::atomic<std::uint64_t> calls{0}, calls_answered{0};
    std::atomic<bool> ending{false};
    std::atomic<int> calling{0};
};

// Sends a request and reads its answer to the end, dropping the body; the
// answer's head, or nothing when the connection failed first.
asio::awaitable<std::optional<AnswerHead>> exchange(tcp::socket& socket, const std::string& request) {
    boost::system::error_code ec;
    co_await asio::async_write(socket, asio::buffer(request), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::nullopt;
    std::string buffer;
    const std::size_t head_end = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n",
                                                                 asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::nullopt;
    auto head = parse_head(std::string_view(buffer).substr(0, head_end));
    if (!head) co_return std::nullopt;
    std::size_t left = head->body - std::min(head->body, buffer.size() - head_end);
    static thread_local char sink[64 * 1024];
    while (left > 0) {
        const std::size_t got = co_await socket.async_read_some(asio::buffer(sink, std::min(left, sizeof sink)),
                                                                asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return std::nullopt;
        left -= got;
    }
    co_return head;
}

asio::awaitable<void> pause(std::chrono::milliseconds time) {
    asio::steady_timer timer(co_await asio::this_coro::executor, time);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// A new connection to the bridge; false when it could not be made.
asio::awaitable<bool> connect(tcp::socket& socket, const tcp::endpoint& endpoint) {
    socket = tcp::socket(co_await asio::this_coro::executor);
    boost::system::error_code ec;
    co_await socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_await pause(std::chrono::milliseconds(10));
    co_return !ec;
}

// One flooding caller of the given kind, until the flood's context stops.
// Whenever the bridge closes its connection it connects again at once.
asio::awaitable<void> flood(Flood kind, const Server& bridge, FloodCounts& counts) {
    const tcp::endpoint endpoint = bridge.endpoint();
    const std::string request = kind == Flood::complete       ? bridge.call("flood", true)
                                : kind == Flood::missing_file ? Server::page_file("/nothing.js")
                                : kind == Flood::page_file    ? Server::page_file(bridge.largest_file())
                                                              : Server::stranger_call();
    tcp::socket socket(co_await asio::this_coro::executor);
    if (kind == Flood::complete) counts.calling++;
    while (true) {
        if (!co_await connect(socket, endpoint)) continue;
        boost::system::error_code ec;
        switch (kind) {
            case Flood::none:
                co_return;
            case Flood::idle: {
                char byte;
                co_await socket.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, ec));
                break;
            }
            case Flood::slow_head:
                for (std::size_t sent = 0; sent < request.size() && !ec; ++sent) {
                    co_await asio::async_write(socket, asio::buffer(request.data() + sent, 1),
                                               asio::redirect_error(asio::use_awaitable, ec));
                    co_await pause(std::chrono::seconds(1));
                }
                break;
            case Flood::complete: {
                counts.calls++;
                const auto head = co_await exchange(socket, request);
                if (head) counts.answered++;
                if (head && head->status == 200) counts.calls_answered++;
                if (counts.ending) {
                    counts.calling--;
                    co_return;
                }
                break;
            }
            case Flood::page_file:
                while (const auto head = co_await exchange(socket, request)) {
                    counts.answered++;
                    if (head->closes) break;
                }
                break;
            case Flood::refused_call:
            case Flood::missing_file:
                // A request every 3 s, on a connection made again at once
                // when the bridge closes it.
                while (true) {
                    const auto next = Clock::now() + std::chrono::seconds(3);
                    const auto head = co_await exchange(socket, request);
                    if (head) counts.answered++;
                    if (!head || head->closes) {
                        while (!co_await connect(socket, endpoint)) {
                        }
                    }
                    co_await pause(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()));
                }
        }
    }
}

// A blocking loopback connection of the page's, with a deadline on each call.
class PageSocket {
public:
    explicit PageSocket(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~PageSocket() { ::close(fd_); }
    PageSocket(const PageSocket&) = delete;
    PageSocket& operator=(const PageSocket&) = delete;

    // Sends the request and reads its whole answer (the head alone for
    // HEAD) by the deadline.
    bool exchange(std::string_view request, Clock::time_point deadline, bool with_body = true) {
        if (!connected_) return false;
        while (!request.empty()) {
            const ssize_t sent = ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            request.remove_prefix(static_cast<std::size_t>(sent));
        }
        std::string answer;
        std::optional<AnswerHead> head;
        std::size_t head_end = 0;
        char chunk[64 * 1024];
        while (!head || answer.size() < head_end + head->body) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            if (!head) {
                answer.append(chunk, static_cast<std::size_t>(got));
                if (const auto end = answer.find("\r\n\r\n"); end != std::string::npos) {
                    head_end = end + 4;
                    head = parse_head(std::string_view(answer).substr(0, end));
                    if (!head) return false;
                    if (!with_body) break;
                    // Only the body's length matters from here on.
                    answer.resize(std::min(answer.size(), head_end + head->body));
                }
            } else {
                answer.append(static_cast<std::size_t>(got), '\0');
            }
        }
        return head->status == 200;
    }

private:
    int fd_;
    bool connected_ = false;
};

// The page's side: one call after another on the connection it keeps open
// (opened before the flood, and again whenever the bridge closed it) or on
// a new connection each time. A call unanswered by its deadline counts as
// infinitely slow.
struct PageCalls {
    std::vector<double> ms;
    std::uint64_t unanswered = 0;
};

PageCalls page_calls(const Server& bridge, std::unique_ptr<PageSocket> kept, const std::atomic<bool>& running) {
    PageCalls calls;
    const bool fresh = kept == nullptr;
    const std::string request = bridge.call("page", fresh);
    while (running) {
        const auto start = Clock::now();
        bool ok = false;
        if (fresh) {
            PageSocket socket(bridge.port());
            ok = socket.exchange(request, start + kCallLimit);
        } else {
            if (!kept) kept = std::make_unique<PageSocket>(bridge.port());
            ok = kept->exchange(request, start + kCallLimit);
            if (!ok) kept.reset();
        }
        calls.ms.push_back(ok ? std::chrono::duration<double, std::milli>(Clock::now() - start).count()
                              : std::numeric_limits<double>::infinity());
        calls.unanswered += !ok;
    }
    return calls;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

struct Figures {
    double kept_p99_ms = 0, fresh_p99_ms = 0;
    std::uint64_t page_calls = 0, unanswered = 0, written_unanswered = 0, flood_answered = 0;
};
std::map<int, Figures> figures;

// The flooders run on one thread of their own; the page on another.
void BM_PageCallsUnderFlood(benchmark::State& state) {
    const auto kind = static_cast<Flood>(state.range(0));
    Server& bridge = server();
    for (auto _ : state) {
        const std::uint64_t writes_before = bridge.writes();
        // The page's kept connection is open, and has carried a call, before the flood.
        auto kept = std::make_unique<PageSocket>(bridge.port());
        if (!kept->exchange(bridge.call("before", false), Clock::now() + kCallLimit))
            state.SkipWithError("the page's first call was not answered");
        FloodCounts counts;
        PageCalls kept_open, fresh;
        {
            asio::io_context context;
            if (kind != Flood::none)
                for (int i = 0; i < kFlooders; ++i)
                    asio::co_spawn(context, flood(kind, bridge, counts), asio::detached);
            std::thread flood_thread([&context] { context.run(); });
            if (kind != Flood::none) std::this_thread::sleep_for(kBuildUp);
            std::atomic<bool> running = true;
            auto kept_calls = std::async(std::launch::async, [&bridge, &running, kept = std::move(kept)]() mutable {
                return page_calls(bridge, std::move(kept), running);
            });
            auto fresh_calls =
                std::async(std::launch::async, [&bridge, &running] { return page_calls(bridge, nullptr, running); });
            std::this_thread::sleep_for(kRun);
            running = false;
            kept_open = kept_calls.get();
            fresh = fresh_calls.get();
            // Calls under way end with their answers (or without, by the
            // bridge's doing), not by the flood's end.
            counts.ending = true;
            const auto give_up = Clock::now() + 2 * kCallLimit;
            while (counts.calling > 0 && Clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            context.stop();
            flood_thread.join();
        }
        // The flood's connections are all closed: let the bridge see them go.
        bridge.settle();

        Figures& f = figures[static_cast<int>(kind)];
        f.page_calls = kept_open.ms.size() + fresh.ms.size();
        f.kept_p99_ms = percentile(kept_open.ms, 0.99);
        f.fresh_p99_ms = percentile(fresh.ms, 0.99);
        const std::uint64_t answered = f.page_calls - kept_open.unanswered - fresh.unanswered + counts.calls_answered;
        f.unanswered = kept_open.unanswered + fresh.unanswered + counts.calls - counts.calls_answered;
        // The first call on the kept connection was answered too.
        const std::uint64_t writes = bridge.writes() - writes_before - 1;
        f.written_unanswered = writes > answered ? writes - answered : 0;
        f.flood_answered = counts.answered;
        state.counters["page_kept_p99_ms"] = f.kept_p99_ms;
        state.counters["page_new_p99_ms"] = f.fresh_p99_ms;
        state.counters["unanswered"] = static_cast<double>(f.unanswered);
        state.counters["written_unanswered"] = static_cast<double>(f.written_unanswered);
    }
}

BENCHMARK(BM_PageCallsUnderFlood)
    ->DenseRange(static_cast<int>(Flood::none), static_cast<int>(Flood::page_file))
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The time of one request for the largest page file: HEAD, GET.
std::map<bool, double> page_file_ms;

// One request for the largest page file on a connection kept open, its
// answer read to the end (GET) or its head only (HEAD).
void BM_PageFileRequest(benchmark::State& state) {
    Server& bridge = server();
    const bool get = state.range(0) != 0;
    const std::string request = Server::page_file(bridge.largest_file(), get ? "GET" : "HEAD");
    PageSocket socket(bridge.port());
    const auto start = Clock::now();
    for (auto _ : state) {
        if (!socket.exchange(request, Clock::now() + kCallLimit, get))
            state.SkipWithError("the page file was not served");
    }
    page_file_ms[get] = std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetLabel(fmt::format("{} ({} bytes)", bridge.largest_file(), bridge.largest_file_size()));
}

BENCHMARK(BM_PageFileRequest)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The flood needs a file for each caller's connection.
void allow_open_files(rlim_t count) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= count) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? count : std::min(count, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string milliseconds(double ms) {
    return ms == std::numeric_limits<double>::infinity() ? fmt::format("> {}", kCallLimit.count() * 1000)
                                                         : fmt::format("{:.2f}", ms);
}

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    allow_open_files(2 * kFlooders + 512);
    benchmark::RunSpecifiedBenchmarks();
    if (!figures.empty()) {
        std::printf(
            "\npage calls, %lld s each, alone and under %d flooding callers of each kind (cap 64 connections)\n",
            static_cast<long long>(kRun.count()), kFlooders);
        std::printf("%-16s %18s %18s %12s %12s %20s %16s\n", "flood", "kept-open p99 ms", "new conn. p99 ms",
                    "page calls", "unanswered", "written unanswered", "flood answered");
        for (const auto& [kind, f] : figures)
            std::printf("%-16s %18s %18s %12llu %12llu %20llu %16llu\n", kFloodNames[kind],
                        milliseconds(f.kept_p99_ms).c_str(), milliseconds(f.fresh_p99_ms).c_str(),
                        static_cast<unsigned long long>(f.page_calls), static_cast<unsigned long long>(f.unanswered),
                        static_cast<unsigned long long>(f.written_unanswered),
                        static_cast<unsigned long long>(f.flood_answered));
        std::printf(
            "unanswered: the calls with the token (the page's, and the flood's of complete calls) left without an "
            "answer;\nwritten unanswered: the writes applied for calls left without an answer (0 expected in "
            "both)\n");
        std::printf("most connections the bridge had open at once: %zu\n", server().peak_connections());
    }
    if (page_file_ms.size() == 2)
        std::printf(
            "one request for the largest page file, %s (%zu bytes), on a quiet bridge: HEAD %.2f ms, GET %.2f ms\n",
            std::string(server().largest_file()).c_str(), server().largest_file_size(), page_file_ms[false],
            page_file_ms[true]);
    pavix::bench::finish();
    return 0;
}
