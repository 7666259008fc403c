// The page server under a flood of local callers. The bridge runs as the
// application runs it (header timeout 5 s, at most 64 connections open) with
// one command, "echo", granted to the main window. For a few seconds the
// page calls it one call after another, alternately on a connection it keeps
// open and on a new connection each time, while 0 or 1,000 other callers
// (each one connection at a time: a whole call with the main window's token
// and "Connection: close", its answer read to the end, again) flood the
// server.
//
// Printed side by side for 0 and 1,000 flooding callers: the calls answered
// per second (all callers), the 99th-percentile time of the page's calls of
// each kind and the calls left unanswered; then the most connections the
// bridge had open at once.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_folder.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/framework/bridge.h"
#include "ratio_reporter.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kRun = std::chrono::seconds(5);
constexpr int kFlooders = 1000;

// The application's page server on a thread of its own.
class Server {
public:
    Server() {
        ::setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
        pavix::framework::Context context;
        context.config.identifier = "com.zuvrak.bench";
        context.permissions.grant("echo", "allow-echo", {"main"});
        pavix::framework::Builder builder;
        builder.backend(
            std::make_unique<pavix::framework::BridgeBackend>(pavix::framework::BridgeOptions{.open_windows = false}));
        builder.invoke_handler([](pavix::framework::Invoke call) {
            if (call.command != "echo") return false;
            auto text = pavix::framework::arg<std::string>(call, "text");
            if (text)
                call.responder.resolve(pavix::json::Value(*text));
            else
                call.responder.reject_text(text.error());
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

    [[nodiscard]] tcp::endpoint endpoint() const { return {asio::ip::make_address("127.0.0.1"), bridge().port()}; }
    [[nodiscard]] std::size_t peak_connections() const { return bridge().peak_connections(); }

    [[nodiscard]] std::string call(std::string_view text, bool close) const {
        const std::string body = fmt::format(R"({{"text":"{}"}})", text);
        return fmt::format(
            "POST /echo HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\npavix-token: {}\r\n"
            "Content-Type: application/json\r\nContent-Length: {}\r\n{}\r\n{}",
            token_, body.size(), close ? "Connection: close\r\n" : "", body);
    }

private:
    [[nodiscard]] pavix::framework::BridgeBackend& bridge() const {
        return dynamic_cast<pavix::framework::BridgeBackend&>(app_->backend());
    }

    pavix::bench::BenchFolder folder_;
    std::unique_ptr<pavix::framework::App> app_;
    std::thread loop_;
    std::string token_;
};

Server& server() {
    static Server instance;
    return instance;
}

// Whether `answer` is a whole 200 answer: its head, and as many body bytes
// as its Content-Length says.
bool answered(const std::string& answer) {
    if (!answer.starts_with("HTTP/1.1 200")) return false;
    const auto head_end = answer.find("\r\n\r\n");
    const auto length_at = answer.find("Content-Length: ");
    if (head_end == std::string::npos || length_at == std::string::npos) return false;
    return answer.size() >= head_end + 4 + std::stoul(answer.substr(length_at + 16));
}

struct Counts {
    std::atomic<std::uint64_t> answered{0};
    std::atomic<std::uint64_t> unanswered{0};
};

// One flooding caller: a whole call on a new connection, its answer read to
// the end, and again, until `running` goes false.
asio::awaitable<void> flood(tcp::endpoint endpoint, std::string request, const std::atomic<bool>& running,
                            Counts& counts) {
    auto executor = co_await asio::this_coro::executor;
    std::string answer;
    while (running) {
        tcp::socket socket(executor);
        boost::system::error_code ec;
        co_await socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
        if (!ec)
            co_await asio::async_write(socket, asio::buffer(request), asio::redirect_error(asio::use_awaitable, ec));
        answer.clear();
        if (!ec)
            co_await asio::async_read(socket, asio::dynamic_buffer(answer),
                                      asio::redirect_error(asio::use_awaitable, ec));
        (answered(answer) ? counts.answered : counts.unanswered)++;
    }
}

// The page's side: one call after another, alternately on the connection
// it keeps open (opened again when the bridge closed it) and on a new one.
struct PageCalls {
    std::vector<double> kept_ms, fresh_ms;
    std::uint64_t unanswered = 0;
};

// Sends `request` and reads one answer; false when none came whole.
bool exchange(tcp::socket& socket, const std::string& request) {
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(request), ec);
    if (ec) return false;
    std::string answer;
    char chunk[4096];
    while (!answered(answer)) {
        const std::size_t got = socket.read_some(asio::buffer(chunk), ec);
        if (ec) return false;
        answer.append(chunk, got);
    }
    return true;
}

PageCalls page_calls(const Server& bridge, const std::atomic<bool>& running) {
    asio::io_context context;
    PageCalls calls;
    std::unique_ptr<tcp::socket> kept;
    const std::string kept_request = bridge.call("page", false), fresh_request = bridge.call("page", true);
    for (bool fresh = false; running; fresh = !fresh) {
        const auto start = Clock::now();
        bool ok = false;
        if (fresh) {
            tcp::socket socket(context);
            boost::system::error_code ec;
            socket.connect(bridge.endpoint(), ec);
            ok = !ec && exchange(socket, fresh_request);
        } else {
            if (!kept) {
                kept = std::make_unique<tcp::socket>(context);
                boost::system::error_code ec;
                kept->connect(bridge.endpoint(), ec);
            }
            ok = exchange(*kept, kept_request);
            if (!ok) kept.reset();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!ok)
            ++calls.unanswered;
        else
            (fresh ? calls.fresh_ms : calls.kept_ms).push_back(ms);
    }
    return calls;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

struct Figures {
    double calls_per_second = 0;
    double kept_p99_ms = 0, fresh_p99_ms = 0;
    std::uint64_t page_calls = 0, page_unanswered = 0, flood_unanswered = 0;
    std::size_t peak_connections = 0;  // over every run so far
};
std::map<int, Figures> figures;

// The flooders run on one thread of their own; the page on another.
void BM_PageCallsUnderFlood(benchmark::State& state) {
    const int flooders = static_cast<int>(state.range(0));
    Server& bridge = server();
    for (auto _ : state) {
        Counts counts;
        std::atomic<bool> running = true;
        asio::io_context context;
        const std::string request = bridge.call("flood", true);
        for (int i = 0; i < flooders; ++i)
            asio::co_spawn(context, flood(bridge.endpoint(), request, running, counts), asio::detached);
        std::thread flood_thread([&context] { context.run(); });
        auto page = std::async(std::launch::async, [&bridge, &running] { return page_calls(bridge, running); });
        std::this_thread::sleep_for(kRun);
        running = false;
        const PageCalls calls = page.get();
        const std::uint64_t flood_answered = counts.answered;
        flood_thread.join();

        Figures& f = figures[flooders];
        f.page_calls = calls.kept_ms.size() + calls.fresh_ms.size();
        f.calls_per_second =
            static_cast<double>(flood_answered + f.page_calls) / std::chrono::duration<double>(kRun).count();
        f.kept_p99_ms = percentile(calls.kept_ms, 0.99);
        f.fresh_p99_ms = percentile(calls.fresh_ms, 0.99);
        f.page_unanswered = calls.unanswered;
        f.flood_unanswered = counts.unanswered;
        f.peak_connections = bridge.peak_connections();
        state.counters["calls/s"] = f.calls_per_second;
        state.counters["page_kept_p99_ms"] = f.kept_p99_ms;
        state.counters["page_new_p99_ms"] = f.fresh_p99_ms;
        state.counters["unanswered"] = static_cast<double>(f.page_unanswered + f.flood_unanswered);
    }
}

BENCHMARK(BM_PageCallsUnderFlood)->Arg(0)->Arg(kFlooders)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The flood needs a file for each caller's connection.
void allow_open_files(rlim_t count) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= count) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? count : std::min(count, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    if (!pavix::bench::initialize(argc, argv)) return 1;
    allow_open_files(kFlooders + 512);
    benchmark::RunSpecifiedBenchmarks();
    if (figures.size() == 2) {
        const Figures& quiet = figures.begin()->second;
        const Figures& flooded = figures.rbegin()->second;
        std::printf("page server, %lld s each: 0 and %d flooding callers (cap 64 connections)\n",
                    static_cast<long long>(kRun.count()), kFlooders);
        std::printf("%-44s %14s %14s\n", "", "0 flooding", fmt::format("{} flooding", kFlooders).c_str());
        const auto row = [](const char* what, const std::string& a, const std::string& b) {
            std::printf("%-44s %14s %14s\n", what, a.c_str(), b.c_str());
        };
        row("calls answered per second (all callers)", fmt::format("{:.0f}", quiet.calls_per_second),
            fmt::format("{:.0f}", flooded.calls_per_second));
        row("page calls made", fmt::format("{}", quiet.page_calls), fmt::format("{}", flooded.page_calls));
        row("page calls, 99th percentile, kept-open (ms)", fmt::format("{:.2f}", quiet.kept_p99_ms),
            fmt::format("{:.2f}", flooded.kept_p99_ms));
        row("page calls, 99th percentile, new conn. (ms)", fmt::format("{:.2f}", quiet.fresh_p99_ms),
            fmt::format("{:.2f}", flooded.fresh_p99_ms));
        row("page calls unanswered", fmt::format("{}", quiet.page_unanswered),
            fmt::format("{}", flooded.page_unanswered));
        row("flooding calls unanswered", fmt::format("{}", quiet.flood_unanswered),
            fmt::format("{}", flooded.flood_unanswered));
        std::printf("most connections the bridge had open at once: %zu\n",
                    std::max(quiet.peak_connections, flooded.peak_connections));
    }
    pavix::bench::finish();
    return 0;
}
