#include "bridge/bridge_backend.h"

#include <fmt/format.h>
#include <signal.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "bridge/chromium_window.h"
#include "pavix/base/ascii.h"
#include "pavix/framework/app.h"
#include "pavix/framework/bridge.h"
#include "pavix/json/parse.h"

namespace pavix::framework {
namespace bridge_detail {

// The end of a socket operation: its error code and the bytes it reports.
struct Transfer {
    boost::system::error_code error;
    std::size_t bytes = 0;
};

}  // namespace bridge_detail

namespace {

using bridge_detail::Transfer;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// A request's line and headers, and all that is read of a connection before
// they are checked.
constexpr std::size_t kHeadBytes = 8 * 1024;
// What one read takes while a checked call's body comes in.
constexpr std::size_t kBodyReadBytes = 64 * 1024;
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
// What a window's event stream may hold back beyond its socket's buffers
// while the page takes nothing: a page that far behind has stopped reading,
// and its stream is closed (the page's EventSource opens a new one once it
// reads again).
constexpr std::size_t kEventBacklogBytes = 4 * 1024 * 1024;
// Callers beyond the connection cap wait here for a slot. The kernel takes at
// most net.core.somaxconn (4096 by default since Linux 5.4); a caller beyond
// even that is not refused: its handshake is retried by its own TCP stack.
constexpr int kListenBacklog = 4096;
// Headers a page call may carry: the window token, the JSON content type and
// the raw-body commands' own "x-" headers.
constexpr std::string_view kAllowedHeaders =
    "content-type, pavix-token, x-areas, x-focus, x-path, x-folder, x-name, x-library, x-guide";

// Boost 1.74's Beast speaks boost::string_view.
std::string_view sv(beast::string_view text) { return {text.data(), text.size()}; }
beast::string_view bsv(std::string_view text) { return {text.data(), text.size()}; }

std::string random_token() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// The host name of a Host header, without a default port.
std::string host_name(std::string_view host) {
    std::string name = base::to_ascii_lower(host);
    if (name.ends_with(":80")) name.resize(name.size() - 3);
    return name;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

std::string query_value(std::string_view target, std::string_view key) {
    const auto question = target.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=')
            return std::string(pair.substr(key.size() + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

// SSE framing: every line of the payload its own "data:" line.
std::string sse_frame(std::string_view event, std::string_view payload) {
    std::string frame = fmt::format("event: {}\n", event);
    std::size_t start = 0;
    while (true) {
        const auto end = payload.find('\n', start);
        frame += "data: ";
        frame += payload.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        frame += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    frame += '\n';
    return frame;
}

// The page server's coroutines wait on every socket and timer operation
// through one non-template adapter: each operation completes through a
// Completion, so Beast's and Asio's composed operations are compiled once
// for that one handler type, not once more for every coroutine handler.
using Completion = std::function<void(boost::system::error_code, std::size_t)>;
using Start = std::function<void(Completion)>;

// Starts the operation and waits for it on the event loop; its error code
// and the bytes it reports.
asio::awaitable<Transfer> transfer_of(Start start) {
    Transfer result;
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
        [&start, &result](auto resume) {
            // The handler is move-only; the Completion must be copyable.
            auto waiting = std::make_shared<decltype(resume)>(std::move(resume));
            start([waiting, &result](boost::system::error_code ec, std::size_t bytes) {
                result = {ec, bytes};
                (*waiting)();
            });
        },
        asio::use_awaitable);
    co_return result;
}

asio::awaitable<boost::system::error_code> completion_of(Start start) {
    const Transfer done = co_await transfer_of(std::move(start));
    co_return done.error;
}

asio::awaitable<boost::system::error_code> accept_connection(tcp::acceptor& acceptor, tcp::socket& socket) {
    return completion_of([acceptor = &acceptor, socket = &socket](Completion done) {
        acceptor->async_accept(*socket, [done = std::move(done)](boost::system::error_code ec) { done(ec, 0); });
    });
}

using Parser = http::request_parser<http::string_body>;

// The bytes each answers are those the parser took from the buffer.
asio::awaitable<Transfer> read_head(tcp::socket& socket, beast::flat_buffer& buffer, Parser& parser) {
    return transfer_of([socket = &socket, buffer = &buffer, parser = &parser](Completion done) {
        http::async_read_header(*socket, *buffer, *parser, std::move(done));
    });
}

asio::awaitable<Transfer> read_rest(tcp::socket& socket, beast::flat_buffer& buffer, Parser& parser) {
    return transfer_of([socket = &socket, buffer = &buffer, parser = &parser](Completion done) {
        http::async_read(*socket, *buffer, *parser, std::move(done));
    });
}

using Serializer = http::response_serializer<http::string_body>;

// Writes as much of the answer as the socket takes once it takes any.
asio::awaitable<Transfer> write_some(tcp::socket& socket, Serializer& serializer) {
    return transfer_of([socket = &socket, serializer = &serializer](Completion done) {
        http::async_write_some(*socket, *serializer, std::move(done));
    });
}

// The text must outlive the wait.
asio::awaitable<boost::system::error_code> write_text(tcp::socket& socket, std::string_view text) {
    return completion_of(
        [socket = &socket, text](Completion done) { asio::async_write(*socket, asio::buffer(text), std::move(done)); });
}

// Waits until the timer expires or is cancelled.
asio::awaitable<boost::system::error_code> wait_on(asio::steady_timer& timer) {
    return completion_of([timer = &timer](Completion done) {
        timer->async_wait([done = std::move(done)](boost::system::error_code ec) { done(ec, 0); });
    });
}

bool display_present() {
    if (const char* headless = std::getenv("PAVIX_HEADLESS"); headless && *headless) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

namespace bridge_detail {

// One accepted connection. Lives on the event loop.
struct Connection : std::enable_shared_from_this<Connection> {
    explicit Connection(tcp::socket accepted) : socket(std::move(accepted)), deadline(socket.get_executor()) {}

    void close() {
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    // Closes the connection unless done() comes within `limit`: the caller
    // owes a request's head, or has yet to take more of an answer.
    void expect_within(std::chrono::milliseconds limit) {
        deadline.expires_after(limit);
        deadline.async_wait([self = shared_from_this(), step = ++step_](boost::system::error_code ec) {
            if (!ec && self->step_ == step) self->close();
        });
    }
    void done() {
        ++step_;
        deadline.cancel();
    }

    tcp::socket socket;
    asio::steady_timer deadline;

private:
    // Counts what was expected, so that a deadline that passed just as its
    // step was done closes nothing.
    std::uint64_t step_ = 0;
};

// What a request's head alone decides.
struct Admission {
    std::optional<Response> answer;  // answered without reading the body
    std::string window;              // a command call: the calling window's label
    std::string command;
    const BodyLimit* limit = nullptr;
};

}  // namespace bridge_detail

using bridge_detail::Admission;
using bridge_detail::Connection;

// One open event stream of a window's page. Lives on the event loop.
struct EventStream {
    EventStream(Connection& to, asio::any_io_executor executor) : connection(to), signal(executor) {}

    // Queues a frame; false when the page is too far behind, and the stream
    // was closed by this frame (later ones are dropped until it goes). A
    // frame of any size is taken into an empty queue.
    bool push(std::string frame) {
        if (closed) return true;
        if (!queue.empty() && backlog + frame.size() > kEventBacklogBytes) {
            closed = true;
            connection.close();
            return false;
        }
        backlog += frame.size();
        queue.push_back(std::move(frame));
        signal.cancel();
        return true;
    }
    std::string pop() {
        std::string frame = std::move(queue.front());
        queue.pop_front();
        backlog -= frame.size();
        return frame;
    }

    Connection& connection;  // outlives the stream's entry in streams_
    std::deque<std::string> queue;
    std::size_t backlog = 0;  // the bytes in queue
    bool closed = false;
    asio::steady_timer signal;
};

class BridgeBackend::Impl : public std::enable_shared_from_this<BridgeBackend::Impl> {
public:
    explicit Impl(BridgeOptions options) : options_(std::move(options)) {}

    std::expected<void, std::string> start(App& app) {
        if (sodium_init() < 0) return std::unexpected("the random source could not be set up");
        app_ = &app;
        open_windows_ = options_.open_windows.value_or(display_present());
        if (options_.webview_data.empty()) options_.webview_data = app.paths().local_data / "webview";
        boost::system::error_code ec;
        acceptor_.emplace(app.loop());
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_->open(endpoint.protocol(), ec);
        if (!ec) acceptor_->bind(endpoint, ec);
        if (!ec) acceptor_->listen(kListenBacklog, ec);
        if (ec) return std::unexpected(fmt::format("the page server could not listen on 127.0.0.1: {}", ec.message()));
        port_ = acceptor_->local_endpoint().port();
        slot_freed_.emplace(app.loop());
        asio::co_spawn(app.loop(), accept_loop(shared_from_this()), asio::detached);
        return {};
    }

    void attach(Window& window) {
        const std::string token = random_token();
        {
            std::scoped_lock lock(mutex_);
            tokens_[token] = window.label();
        }
        // The token rides in the fragment: it never reaches the server in a
        // page request and is not kept in the browser's history of requests.
        std::string url = window.config().url;
        if (!url.starts_with('/')) url.insert(0, "/");
        window.set_page_address(fmt::format("{}{}#token={}", kPageOrigin, url, token));
    }

    void window_changed(Window& window, WindowChange change) {
        if (!open_windows_) return;
        const std::string label = window.label();
        if (change == WindowChange::shown) {
            const auto& own_data = window.config().data_directory;
            const ChromiumLaunch launch{options_.chromium,
                                        own_data.empty() ? options_.webview_data : own_data,
                                        host_resolver_rules(),
                                        window.page_address(),
                                        static_cast<int>(window.size().width),
                                        static_cast<int>(window.size().height)};
            asio::post(app_->loop(), [self = shared_from_this(), label, launch] {
                std::scoped_lock lock(self->mutex_);
                if (self->processes_.contains(label)) return;
                const pid_t pid = launch_chromium_window(launch);
                if (pid > 0) self->watch(label, pid);
            });
        } else if (change == WindowChange::hidden || change == WindowChange::destroyed) {
            std::scoped_lock lock(mutex_);
            if (auto found = processes_.find(label); found != processes_.end()) {
                closing_.insert(found->second);
                ::kill(found->second, SIGTERM);
            }
        }
    }

    void deliver(const Window& window, std::string_view event, std::string_view payload) {
        asio::post(
            app_->loop(), [self = shared_from_this(), label = window.label(), frame = sse_frame(event, payload)] {
                auto [first, last] = self->streams_.equal_range(label);
                for (auto it = first; it != last; ++it) {
                    if (!it->second->push(frame))
                        spdlog::warn("the page of window {} stopped reading its events; its stream is closed", label);
                }
            });
    }

    void stop() {
        if (stopped_.exchange(true)) return;
        if (acceptor_) {
            boost::system::error_code ignored;
            acceptor_->close(ignored);
        }
        if (slot_freed_) slot_freed_->cancel();
        std::scoped_lock lock(mutex_);
        for (auto& [label, pid] : processes_) {
            closing_.insert(pid);
            ::kill(pid, SIGTERM);
        }
    }

    [[nodiscard]] unsigned short port() const { return port_; }
    [[nodiscard]] std::uint64_t bytes_received() const { return bytes_received_; }
    [[nodiscard]] std::size_t peak_connections() const { return peak_connections_; }
    [[nodiscard]] bool opens_windows() const { return open_windows_; }

    [[nodiscard]] std::string host_resolver_rules() const {
        return fmt::format("MAP {0} 127.0.0.1:{2}, MAP {1} 127.0.0.1:{2}", kPageHost, kIpcHost, port_);
    }

private:
    // A Chromium window that goes away by itself was closed by the user: ask
    // the window to close, which the application may refuse (and hide).
    void watch(const std::string& label, pid_t pid) {
        processes_[label] = pid;
        std::thread([self = shared_from_this(), label, pid] {
            int status = 0;
            ::waitpid(pid, &status, 0);
            asio::post(self->app_->loop(), [self, label, pid] {
                bool by_us = false;
                {
                    std::scoped_lock lock(self->mutex_);
                    self->processes_.erase(label);
                    by_us = self->closing_.erase(pid) > 0;
                }
                if (by_us || self->stopped_) return;
                if (Window* window = self->app_->window(label)) {
                    window->request_close();
                    if (!window->is_closed()) window->hide();
                }
            });
        }).detach();
    }

    // The connection cap bounds the work in hand, never who is answered: at
    // the cap no one is accepted until a connection ends, and later callers
    // wait in the listen queue, served in the order they came. No open
    // connection is closed to make room; one is closed only for its own
    // fault: a head not sent within the header deadline, or an answer of
    // which the caller took nothing within the write deadline. An idle
    // keep-alive connection of the page keeps its slot until its header
    // deadline, counted from its last answer, ends it as it ends any
    // connection owing a head; so the page's next call on it is answered at
    // once rather than cut for a stranger, and a caller in the queue gets a
    // slot within one of those deadlines at worst (strangers that ask for
    // large answers and never read them hold no slot for longer).
    static asio::awaitable<void> accept_loop(std::shared_ptr<Impl> self) {
        while (!self->stopped_) {
            while (self->open_connections_ >= self->options_.max_connections && !self->stopped_) {
                self->slot_freed_->expires_at(asio::steady_timer::time_point::max());
                co_await wait_on(*self->slot_freed_);
            }
            if (self->stopped_) co_return;
            tcp::socket socket(self->app_->loop());
            const boost::system::error_code ec = co_await accept_connection(*self->acceptor_, socket);
            if (ec) {
                if (self->stopped_ || ec == asio::error::operation_aborted) co_return;
                continue;
            }
            if (self->options_.send_buffer > 0) {
                boost::system::error_code ignored;
                socket.set_option(asio::socket_base::send_buffer_size(self->options_.send_buffer), ignored);
            }
            ++self->open_connections_;
            if (self->open_connections_ > self->peak_connections_) self->peak_connections_ = self->open_connections_;
            asio::co_spawn(self->app_->loop(), session(self, std::make_shared<Connection>(std::move(socket))),
                           asio::detached);
        }
    }

    // Reads the next request's head, or gives up on the caller once the
    // header timeout passed.
    asio::awaitable<boost::system::error_code> read_request_head(const std::shared_ptr<Connection>& connection,
                                                                 beast::flat_buffer& buffer, Parser& parser) {
        connection->expect_within(options_.header_timeout);
        buffer.max_size(std::max(kHeadBytes, buffer.size()));
        const std::size_t before = buffer.size();
        const Transfer read = co_await read_head(connection->socket, buffer, parser);
        connection->done();
        count_received(read, before, buffer.size());
        co_return read.error;
    }

    // Writes an answer, or gives up on the caller once it took none of it
    // for the write timeout. The time counts from the last bytes it took,
    // so an answer of any size reaches a caller that reads.
    asio::awaitable<boost::system::error_code> write_answer(const std::shared_ptr<Connection>& connection,
                                                            Response& response) {
        Serializer serializer(response);
        boost::system::error_code error;
        while (!error && !serializer.is_done()) {
            connection->expect_within(options_.write_timeout);
            error = (co_await write_some(connection->socket, serializer)).error;
            connection->done();
        }
        co_return error;
    }

    void count_received(const Transfer& read, std::size_t before, std::size_t after) {
        bytes_received_ += read.bytes + after - before;
    }

    static asio::awaitable<void> session(std::shared_ptr<Impl> self, std::shared_ptr<Connection> connection) {
        beast::flat_buffer buffer;
        try {
            while (co_await self->serve_request(connection, buffer)) {
            }
        } catch (const std::exception& e) {
            spdlog::warn("a page connection failed: {}", e.what());
        }
        connection->close();
        --self->open_connections_;
        self->slot_freed_->cancel();
    }

    // Reads and answers one request; whether the connection stays open for
    // the next. g++ 12 takes Asio's own frame allocation and release here
    // for a mismatched new and delete; they are a pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
    asio::awaitable<bool> serve_request(const std::shared_ptr<Connection>& connection, beast::flat_buffer& buffer) {
        tcp::socket& socket = connection->socket;
        Parser parser;
        parser.header_limit(kHeadBytes);
        // The command's own limit is set once the head is checked.
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        if (co_await read_request_head(connection, buffer, parser)) co_return false;
        if (is_event_stream(parser.get())) {
            co_await serve_events(connection, parser.get());
            co_return false;
        }
        Admission admission = admit(parser.get());
        // A body is read only for a call that passed every check.
        const bool has_body = parser.chunked() || parser.content_length().value_or(0) > 0;
        const unsigned version = parser.get().version();
        Response response;
        bool keep = parser.get().keep_alive();
        if (admission.answer) {
            response = std::move(*admission.answer);
            keep = keep && !has_body;
        } else {
            bool over_limit = parser.content_length().value_or(0) > admission.limit->bytes;
            if (!over_limit) {
                parser.body_limit(admission.limit->bytes);
                buffer.max_size(std::max(kBodyReadBytes, buffer.size()));
                const std::size_t before = buffer.size();
                const Transfer read = co_await read_rest(socket, buffer, parser);
                count_received(read, before, buffer.size());
                over_limit = read.error == http::error::body_limit;
                if (read.error && !over_limit) co_return false;
            }
            if (over_limit) {
                response = too_large_response(*admission.limit);
                keep = false;
            } else {
                Request request = parser.release();
                keep = keep && request.keep_alive();
                response = co_await call_command(request, std::move(admission.window), std::move(admission.command));
            }
            allow_page_origin(response);
        }
        response.version(version);
        response.keep_alive(keep);
        response.prepare_payload();
        const boost::system::error_code written = co_await write_answer(connection, response);
        co_return !written && keep;
    }
#pragma GCC diagnostic pop

    static Response text_response(http::status status, std::string text) {
        Response response(status, 11);
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.set(http::field::cache_control, "no-store");
        response.body() = std::move(text);
        return response;
    }

    static Response too_large_response(const BodyLimit& limit) {
        if (limit.refusal_json.empty())
            return text_response(http::status::payload_too_large, "The call carries more data than it may.");
        Response response(http::status::payload_too_large, 11);
        response.set(http::field::content_type, "application/json");
        response.set(http::field::cache_control, "no-store");
        response.body() = limit.refusal_json;
        return response;
    }

    static void allow_page_origin(Response& response) {
        response.set(http::field::access_control_allow_origin, bsv(kPageOrigin));
        response.set(http::field::vary, "Origin");
    }

    [[nodiscard]] bool is_event_stream(const Request& request) const {
        return request.method() == http::verb::get && host_name(sv(request[http::field::host])) == kIpcHost &&
               path_of(sv(request.target())) == "/events";
    }

    std::optional<std::string> window_of_token(std::string_view token) {
        std::scoped_lock lock(mutex_);
        auto found = tokens_.find(std::string(token));
        if (found == tokens_.end()) return std::nullopt;
        return found->second;
    }

    // Everything a request's head decides: the page's files, the refusals
    // of foreign hosts and origins, of calls without a known token and of
    // commands the window is not granted, and the preflight answers. What
    // is left is a granted command call, whose body is read next.
    Admission admit(const Request& head) {
        Admission admission;
        const std::string host = host_name(sv(head[http::field::host]));
        const std::string_view origin = sv(head[http::field::origin]);
        if (host == kPageHost) {
            admission.answer = serve_page(head, origin);
            return admission;
        }
        if (host != kIpcHost) {
            admission.answer = text_response(http::status::forbidden, "This address is not served here.");
            return admission;
        }
        if (origin != kPageOrigin) {
            admission.answer =
                text_response(http::status::forbidden, "Calls are accepted only from the application's page.");
            return admission;
        }
        if (head.method() == http::verb::options) {
            Response response(http::status::no_content, 11);
            allow_page_origin(response);
            response.set(http::field::access_control_allow_methods, "POST, GET");
            response.set(http::field::access_control_allow_headers, bsv(kAllowedHeaders));
            response.set(http::field::access_control_max_age, "600");
            admission.answer = std::move(response);
            return admission;
        }
        admission.answer = check_call(head, admission);
        if (admission.answer) allow_page_origin(*admission.answer);
        return admission;
    }

    // The refusal of a call, or nothing with the call's window, command and
    // body limit filled in.
    std::optional<Response> check_call(const Request& head, Admission& admission) {
        if (head.method() != http::verb::post)
            return text_response(http::status::method_not_allowed, "Commands are sent with POST.");
        const auto label = window_of_token(sv(head[bsv(kTokenHeader)]));
        if (!label) return text_response(http::status::forbidden, "The call carries no known window token.");
        auto command = percent_decode(path_of(sv(head.target())).substr(1));
        if (!command || command->empty()) return text_response(http::status::not_found, "No command was named.");
        // The same answer the application gives a call it does not allow.
        if (!app_->context().permissions.allows(*command, *label))
            return text_response(http::status::bad_request, command_not_allowed_text(*command));
        admission.limit = &app_->context().body_limits.for_command(*command);
        admission.window = *label;
        admission.command = std::move(*command);
        return std::nullopt;
    }

    Response serve_page(const Request& request, std::string_view origin) {
        if (!origin.empty() && origin != kPageOrigin)
            return text_response(http::status::forbidden, "The page is served only to itself.");
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return text_response(http::status::method_not_allowed, "The page is read with GET.");
        std::string path(path_of(sv(request.target())));
        if (path == "/") path = "/index.html";
        const auto* asset = app_->context().assets.find(path);
        if (!asset) return text_response(http::status::not_found, "There is no such file.");
        auto bytes = AssetSet::decompress(*asset);
        if (!bytes) {
            spdlog::error("{}", bytes.error());
            return text_response(http::status::internal_server_error, "The file could not be read.");
        }
        Response response(http::status::ok, 11);
        response.set(http::field::content_type, bsv(mime_type_for(path)));
        response.set(http::field::cache_control, "no-cache");
        response.set("X-Content-Type-Options", "nosniff");
        response.set("Referrer-Policy", "no-referrer");
        response.set("Content-Security-Policy", app_->config().security.csp);
        if (request.method() == http::verb::get) response.body() = std::move(*bytes);
        if (origin == kPageOrigin) allow_page_origin(response);
        return response;
    }

    asio::awaitable<Response> call_command(Request& request, std::string label, std::string command) {
        Payload payload;
        const std::string_view content_type = sv(request[http::field::content_type]);
        if (content_type.starts_with("application/json")) {
            auto value = json::parse_json_value(request.body().empty() ? std::string_view("{}") : request.body());
            if (!value)
                co_return text_response(http::status::bad_request,
                                        "The call's arguments are not JSON: " + value.error().to_string());
            payload = JsonArgs{std::move(*value)};
        } else {
            RawBody raw{std::move(request.body()), {}};
            for (const auto& field : request) {
                std::string name = base::to_ascii_lower(sv(field.name_string()));
                if (name.starts_with("x-")) raw.headers[std::move(name)] = std::string(sv(field.value()));
            }
            payload = std::move(raw);
        }

        struct Slot {
            explicit Slot(asio::any_io_executor executor) : signal(executor) {}
            std::optional<Answer> answer;
            asio::steady_timer signal;
        };
        auto slot = std::make_shared<Slot>(app_->loop().get_executor());
        slot->signal.expires_at(asio::steady_timer::time_point::max());
        Responder responder([slot, loop = &app_->loop()](Answer answer) {
            asio::post(*loop, [slot, answer = std::move(answer)]() mutable {
                slot->answer = std::move(answer);
                slot->signal.cancel();
            });
        });
        app_->handle_invoke(
            Invoke{std::move(command), std::move(label), std::move(payload), std::move(responder), app_});
        while (!slot->answer) co_await wait_on(slot->signal);
        Answer& answer = *slot->answer;
        Response response(answer.kind == Answer::Kind::value ? http::status::ok : http::status::bad_request, 11);
        response.set(http::field::content_type,
                     answer.kind == Answer::Kind::error_text ? "text/plain; charset=utf-8" : "application/json");
        response.set(http::field::cache_control, "no-store");
        response.body() = std::move(answer.body);
        co_return response;
    }
    // An event stream is written without a write timeout: its keep-alives
    // find a peer that went away, and one that stays but stops reading is
    // held to kEventBacklogBytes (EventStream::push).
    asio::awaitable<void> serve_events(const std::shared_ptr<Connection>& connection, const Request& request) {
        tcp::socket& socket = connection->socket;
        const auto token = query_value(sv(request.target()), "token");
        const auto label = window_of_token(token);
        Response refusal;
        if (sv(request[http::field::origin]) != kPageOrigin)
            refusal = text_response(http::status::forbidden, "Calls are accepted only from the application's page.");
        else if (!label)
            refusal = text_response(http::status::forbidden, "The call carries no known window token.");
        else if (!app_->context().permissions.allows(ops::kEventListen, *label))
            refusal = text_response(http::status::forbidden, command_not_allowed_text(ops::kEventListen));
        if (refusal.result() == http::status::forbidden) {
            refusal.version(request.version());
            refusal.keep_alive(false);
            refusal.prepare_payload();
            co_await write_answer(connection, refusal);
            co_return;
        }
        const std::string head = fmt::format(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "Access-Control-Allow-Origin: {}\r\nVary: Origin\r\nConnection: keep-alive\r\n\r\n: open\n\n",
            kPageOrigin);
        // Subscribe before the page can see ": open": an event sent once the
        // stream looks open must find it registered.
        auto events = std::make_shared<EventStream>(*connection, app_->loop().get_executor());
        const auto entry = streams_.emplace(*label, events);
        if (co_await write_text(socket, head)) {
            streams_.erase(entry);
            co_return;
        }
        while (!stopped_) {
            if (events->queue.empty()) {
                events->signal.expires_after(kKeepAliveEvery);
                co_await wait_on(events->signal);
                if (events->queue.empty()) events->push(": keep-alive\n\n");
            }
            if (events->closed) break;
            const std::string frame = events->pop();
            if (co_await write_text(socket, frame)) break;
        }
        streams_.erase(entry);
    }

    BridgeOptions options_;
    App* app_ = nullptr;
    bool open_windows_ = false;
    std::atomic<bool> stopped_ = false;
    std::optional<tcp::acceptor> acceptor_;
    unsigned short port_ = 0;
    std::mutex mutex_;                                                  // guards tokens_, processes_, closing_
    std::map<std::string, std::string> tokens_;                         // token to window label
    std::map<std::string, pid_t> processes_;                            // window label to its Chromium
    std::set<pid_t> closing_;                                           // processes we asked to end
    std::multimap<std::string, std::shared_ptr<EventStream>> streams_;  // event loop only
    std::optional<asio::steady_timer> slot_freed_;                      // cancelled whenever a connection ends
    std::size_t open_connections_ = 0;                                  // event loop only
    std::atomic<std::size_t> peak_connections_ = 0;
    std::atomic<std::uint64_t> bytes_received_ = 0;
};

BridgeBackend::BridgeBackend(BridgeOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}
BridgeBackend::~BridgeBackend() { impl_->stop(); }
std::expected<void, std::string> BridgeBackend::start(App& app) { return impl_->start(app); }
void BridgeBackend::attach(Window& window) { impl_->attach(window); }
void BridgeBackend::window_changed(Window& window, WindowChange change) { impl_->window_changed(window, change); }
void BridgeBackend::deliver(const Window& window, std::string_view event, std::string_view payload) {
    impl_->deliver(window, event, payload);
}
void BridgeBackend::stop() { impl_->stop(); }
unsigned short BridgeBackend::port() const { return impl_->port(); }
std::string BridgeBackend::host_resolver_rules() const { return impl_->host_resolver_rules(); }
bool BridgeBackend::opens_windows() const { return impl_->opens_windows(); }
std::uint64_t BridgeBackend::bytes_received() const { return impl_->bytes_received(); }
std::size_t BridgeBackend::peak_connections() const { return impl_->peak_connections(); }

std::unique_ptr<Backend> make_bridge_backend() { return std::make_unique<BridgeBackend>(); }

}  // namespace pavix::framework
