// Admission and heads: callers taken in under the connection cap, their
// requests' heads read and checked before any body, granted calls' bodies
// read by their deadline, and each request's answer sent on its way.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <limits>

#include "bridge/bridge_impl.h"
#include "close_on_exec.h"
#include "pavix/base/ascii.h"
#include "pavix/base/saturating.h"

namespace pavix::framework {

using namespace bridge_detail;

namespace bridge_detail {

std::string host_name(std::string_view host) {
    std::string name = base::to_ascii_lower(host);
    if (name.ends_with(":80")) name.resize(name.size() - 3);
    return name;
}

// Starts the operation with a completion that keeps its end and resumes
// the waiting coroutine.
struct Initiation {
    const Start& start;
    Transfer& result;

    template <class Resume>
    void operator()(Resume resume) const {
        // The handler is move-only; the Completion must be copyable.
        auto waiting = std::make_shared<Resume>(std::move(resume));
        start([waiting, &result = result](boost::system::error_code ec, std::size_t bytes) {
            result = {ec, bytes};
            (*waiting)();
        });
    }
};

asio::awaitable<Transfer> transfer_of(Start start) {
    Transfer result;
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(Initiation{start, result},
                                                                         asio::use_awaitable);
    co_return result;
}

asio::awaitable<boost::system::error_code> completion_of(Start start) {
    const Transfer done = co_await transfer_of(std::move(start));
    co_return done.error;
}

asio::awaitable<boost::system::error_code> wait_on(asio::steady_timer& timer) {
    return completion_of([timer = &timer](Completion done) {
        timer->async_wait([done = std::move(done)](boost::system::error_code ec) { done(ec, 0); });
    });
}

}  // namespace bridge_detail

namespace {

// What one read takes while a checked call's body comes in.
constexpr std::size_t kBodyReadBytes = 64 * 1024;
// Headers a page call may carry: the window token, the JSON content type and
// the raw-body commands' own "x-" headers.
constexpr std::string_view kAllowedHeaders =
    "content-type, pavix-token, x-areas, x-focus, x-path, x-folder, x-name, x-library, x-guide";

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

asio::awaitable<boost::system::error_code> accept_connection(tcp::acceptor& acceptor, tcp::socket& socket) {
    return completion_of([acceptor = &acceptor, socket = &socket](Completion done) {
        async_accept_close_on_exec(*acceptor, *socket,
                                   [done = std::move(done)](boost::system::error_code ec) { done(ec, 0); });
    });
}

// The bytes each answers are those the parser took from the buffer.
asio::awaitable<Transfer> read_head(HeadReader& reader, beast::flat_buffer& buffer, Parser& parser) {
    return transfer_of([reader = &reader, buffer = &buffer, parser = &parser](Completion done) {
        http::async_read_header(*reader, *buffer, *parser, std::move(done));
    });
}

asio::awaitable<Transfer> read_rest(tcp::socket& socket, beast::flat_buffer& buffer, Parser& parser) {
    return transfer_of([socket = &socket, buffer = &buffer, parser = &parser](Completion done) {
        http::async_read(*socket, *buffer, *parser, std::move(done));
    });
}

Response too_large_response(const BodyLimit& limit) {
    if (limit.refusal_json.empty())
        return text_response(http::status::payload_too_large, "The call carries more data than it may.");
    Response response(http::status::payload_too_large, 11);
    response.set(http::field::content_type, "application/json");
    response.set(http::field::cache_control, "no-store");
    response.body() = limit.refusal_json;
    return response;
}

}  // namespace

// The connection cap bounds the work in hand, never who is answered. A
// caller beyond the cap waits in the listen queue; the first of them is
// accepted, and room is made for it (make_room) when some connection has
// carried no granted call; when every slot holds one, it waits until a
// connection ends. Callers are taken in the order they came.
asio::awaitable<void> BridgeBackend::Impl::accept_loop(std::shared_ptr<Impl> self) {
    while (!self->stopped_) {
        tcp::socket socket(self->app_->loop());
        const boost::system::error_code ec = co_await accept_connection(*self->acceptor_, socket);
        if (ec) {
            if (self->stopped_ || ec == asio::error::operation_aborted) co_return;
            // Out of files (or memory) for a while: the caller waits in the
            // listen queue until a connection ends.
            if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
                ec == asio::error::no_memory || ec == boost::system::errc::too_many_files_open_in_system) {
                self->slot_freed_->expires_after(std::chrono::milliseconds(100));
                co_await wait_on(*self->slot_freed_);
            }
            continue;
        }
        bool waiting_room = false;
        // Callers in the waiting room come first to a slot that frees.
        while ((self->open_connections_ >= self->options_.max_connections || !self->slot_waiters_.empty()) &&
               !self->stopped_) {
            const Room room = self->make_room();
            if (room == Room::made) continue;
            // Every slot holds a granted call: the caller's head is read in
            // the waiting room, if it has room.
            if (room == Room::none && self->waiting_room_ < self->options_.waiting_room) {
                waiting_room = true;
                break;
            }
            // A request that came is read first: look again once it has been.
            if (room == Room::soon)
                self->slot_freed_->expires_after(std::chrono::milliseconds(0));
            else
                self->slot_freed_->expires_at(asio::steady_timer::time_point::max());
            co_await wait_on(*self->slot_freed_);
        }
        if (self->stopped_) co_return;
        if (self->options_.send_buffer > 0) {
            boost::system::error_code ignored;
            socket.set_option(asio::socket_base::send_buffer_size(self->options_.send_buffer), ignored);
        }
        auto connection = std::make_shared<Connection>(std::move(socket));
        boost::system::error_code ignored;
        connection->socket.non_blocking(true, ignored);
        if (waiting_room) {
            connection->in_waiting_room = true;
            connection->holds_slot = false;
            connection->slot_given.emplace(self->app_->loop());
            ++self->waiting_room_;
        } else {
            self->take_in(*connection);
        }
        asio::co_spawn(self->app_->loop(), session(self, std::move(connection)), asio::detached);
    }
}

// Closes the connection that has gone longest without a granted call to
// make room for a waiting caller. A connection whose request has come, in
// whole or in part, is never closed while any of it is still on its way to
// being looked at: neither bytes waiting on its socket nor bytes the bridge
// took and has yet to parse. Its request is read in turn, and a call in it
// is then granted (and never closed to make room) or refused. So the one
// closed is one the bridge waits on for a request's head: first one that
// has sent nothing of it, else one whose head stopped part way (nothing can
// run for a head that never ends); else one being answered. The page's own
// calls and event streams are granted, so a stranger without the window
// token cannot hold a slot the page needs.
BridgeBackend::Impl::Room BridgeBackend::Impl::make_room() {
    Connection* idle = nullptr;
    Connection* stalled = nullptr;
    Connection* answered = nullptr;
    bool reading = false;
    for (Connection* connection : line_) {
        boost::system::error_code ignored;
        if (!connection->owes_head) {
            if (!answered) answered = connection;
        } else if (!connection->awaits_bytes || connection->socket.available(ignored) > 0) {
            reading = true;
        } else if (connection->head_begun) {
            if (!stalled) stalled = connection;
        } else {
            idle = connection;
            break;
        }
    }
    Connection* going = idle ? idle : stalled ? stalled : answered;
    if (!going) return reading ? Room::soon : Room::none;
    release(*going);
    going->close();
    return Room::made;
}

void BridgeBackend::Impl::take_in(Connection& connection) {
    const std::size_t open = ++open_connections_;
    if (open > peak_connections_) peak_connections_ = open;
    connection.in_line = line_.insert(line_.end(), &connection);
}

void BridgeBackend::Impl::grant(Connection& connection) {
    if (connection.granted) return;
    connection.granted = true;
    if (connection.holds_slot) line_.erase(connection.in_line);
}

void BridgeBackend::Impl::release(Connection& connection) {
    if (connection.in_waiting_room) {
        connection.in_waiting_room = false;
        --waiting_room_;
        std::erase_if(slot_waiters_, [&](const auto& waiter) { return waiter.get() == &connection; });
        slot_freed_->cancel();
        return;
    }
    if (!connection.holds_slot) return;
    connection.holds_slot = false;
    if (!connection.granted) line_.erase(connection.in_line);
    --open_connections_;
    hand_out_slots();
    slot_freed_->cancel();
}

// A connection from the waiting room comes with its call granted (or its
// event stream asked for): it never stands in the line of those that go
// first at the cap.
void BridgeBackend::Impl::hand_out_slots() {
    while (!slot_waiters_.empty() && open_connections_ < options_.max_connections) {
        const std::shared_ptr<Connection> next = std::move(slot_waiters_.front());
        slot_waiters_.pop_front();
        next->in_waiting_room = false;
        --waiting_room_;
        next->holds_slot = true;
        next->granted = true;
        const std::size_t open = ++open_connections_;
        if (open > peak_connections_) peak_connections_ = open;
        next->slot_given->cancel();
    }
}

asio::awaitable<bool> BridgeBackend::Impl::take_slot(std::shared_ptr<Impl> self,
                                                     std::shared_ptr<Connection> connection) {
    if (!connection->in_waiting_room) co_return connection->holds_slot;
    self->slot_waiters_.push_back(connection);
    while (connection->in_waiting_room && !self->stopped_ && !self->quitting_) {
        self->hand_out_slots();
        if (!connection->in_waiting_room) break;
        if (self->make_room() == Room::made) continue;
        connection->slot_given->expires_at(asio::steady_timer::time_point::max());
        co_await wait_on(*connection->slot_given);
    }
    // Given up: it waits for no slot any more.
    std::erase(self->slot_waiters_, connection);
    co_return connection->holds_slot;
}

asio::awaitable<void> BridgeBackend::Impl::session(std::shared_ptr<Impl> self, std::shared_ptr<Connection> connection) {
    beast::flat_buffer buffer;
    try {
        while (co_await self->serve_request(connection, buffer)) {
        }
    } catch (const std::exception& e) {
        spdlog::warn("a page connection failed: {}", e.what());
    }
    connection->close();
    self->release(*connection);
}

// Reads the next request's head, or gives up on the caller at the header
// deadline: the header timeout counted from the connection's start, or,
// once it has carried a granted call, from its last answer. A stranger's
// connection cannot keep itself open by asking again and again.
asio::awaitable<boost::system::error_code> BridgeBackend::Impl::read_request_head(
    const std::shared_ptr<Connection>& connection, beast::flat_buffer& buffer, Parser& parser) {
    connection->owes_head = true;
    // Bytes left from the last request are the start of this one.
    connection->head_begun = buffer.size() > 0;
    connection->expect_by((connection->granted ? Connection::Clock::now() : connection->opened) +
                          options_.header_timeout);
    buffer.max_size(std::max(kHeadBytes, buffer.size()));
    const std::size_t before = buffer.size();
    HeadReader reader(*connection);
    const Transfer read = co_await read_head(reader, buffer, parser);
    connection->done();
    connection->owes_head = false;
    count_received(read, before, buffer.size());
    co_return read.error;
}

// Reads a granted call's body up to its command's limit, or gives up on
// the caller at the body deadline: the body timeout counted from the end of
// the head, and the time the body's length (else the limit) takes at the
// least rate a body comes at.
asio::awaitable<boost::system::error_code> BridgeBackend::Impl::read_request_body(
    const std::shared_ptr<Connection>& connection, beast::flat_buffer& buffer, Parser& parser, const BodyLimit& limit) {
    parser.body_limit(limit.bytes);
    buffer.max_size(std::max(kBodyReadBytes, buffer.size()));
    const std::uint64_t length = parser.content_length().value_or(limit.bytes);
    const std::uint64_t bytes_per_ms = std::max<std::uint64_t>(1, options_.body_bytes_per_second / 1000);
    connection->expect_within(options_.body_timeout + std::chrono::milliseconds(base::saturating_cast<std::int64_t>(
                                                          std::min<std::uint64_t>(length / bytes_per_ms, 1u << 30))));
    const std::size_t before = buffer.size();
    const Transfer read = co_await read_rest(connection->socket, buffer, parser);
    connection->done();
    count_received(read, before, buffer.size());
    co_return read.error;
}

void BridgeBackend::Impl::count_received(const Transfer& read, std::size_t before, std::size_t after) {
    bytes_received_ += read.bytes + after - before;
}

// Reads and answers one request; whether the connection stays open for
// the next. g++ 12 takes Asio's own frame allocation and release here
// for a mismatched new and delete; they are a pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<bool> BridgeBackend::Impl::serve_request(const std::shared_ptr<Connection>& connection,
                                                         beast::flat_buffer& buffer) {
    Parser parser;
    parser.header_limit(kHeadBytes);
    // The command's own limit is set once the head is checked.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (co_await read_request_head(connection, buffer, parser)) co_return false;
    if (is_event_stream(parser.get())) {
        if (co_await take_slot(shared_from_this(), connection)) co_await serve_events(connection, parser.get());
        co_return false;
    }
    Admission admission = admit(parser.get());
    // A body is read only for a call that passed every check.
    const bool has_body = parser.chunked() || parser.content_length().value_or(0) > 0;
    const unsigned version = parser.get().version();
    const bool head_only = parser.get().method() == http::verb::head;
    PageFiles::Bytes file;
    if (admission.page_file) {
        auto bytes = co_await page_files_.bytes(*app_, *admission.page_file);
        if (bytes) {
            file = std::move(*bytes);
        } else {
            spdlog::error("{}", bytes.error());
            admission.answer = text_response(http::status::internal_server_error, "The file could not be read.");
        }
    }
    Response response;
    bool keep = parser.get().keep_alive();
    // A granted call is owed its answer from now on, until it went out or
    // the connection did: the application's end waits for it.
    bool under_way = false;
    const auto settled = [&](bool result) {
        if (under_way) answer_settled();
        return result;
    };
    if (admission.answer) {
        response = std::move(*admission.answer);
        // A refusal ends its connection: a stranger's tries cost it a
        // connection each.
        keep = keep && !has_body && response.result_int() < 400;
    } else {
        grant(*connection);
        ++calls_under_way_;
        under_way = true;
        // From the waiting room, a call the application serves first runs
        // at once; any other waits there for a slot, unless the application
        // begins to end meanwhile.
        const bool slotted =
            app_->served_first(admission.command) || co_await take_slot(shared_from_this(), connection);
        if (!slotted && !quitting_) co_return settled(false);
        bool over_limit = parser.content_length().value_or(0) > admission.limit->bytes;
        if (slotted && !over_limit) {
            const auto read = co_await read_request_body(connection, buffer, parser, *admission.limit);
            over_limit = read == http::error::body_limit;
            if (read && !over_limit) co_return settled(false);
        }
        if (!slotted) {
            // No command starts any more, and no body is read for one.
            response = text_response(http::status::service_unavailable, std::string(kQuittingText));
            keep = false;
        } else if (over_limit) {
            response = too_large_response(*admission.limit);
            keep = false;
        } else if (!connection->socket.is_open()) {
            // Given up on while its body came (its deadline passed): a
            // command runs only for a caller that can still be answered.
            co_return settled(false);
        } else if (quitting_) {
            // The application is ending: no command starts any more.
            response = text_response(http::status::service_unavailable, std::string(kQuittingText));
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
    // A page file's bytes follow the head straight from where they are kept.
    if (file) response.content_length(file->size());
    boost::system::error_code written = co_await write_answer(connection, response);
    if (!written && file && !head_only) written = co_await write_bytes(connection, *file);
    co_return settled(!written && keep && !quitting_);
}
#pragma GCC diagnostic pop

// Everything a request's head decides: the page's files, the refusals of
// foreign hosts and origins, of calls without a known token and of commands
// the window is not granted, and the preflight answers. What is left is a
// granted command call, whose body is read next.
BridgeBackend::Impl::Admission BridgeBackend::Impl::admit(const Request& head) {
    const std::string host = host_name(sv(head[http::field::host]));
    const std::string_view origin = sv(head[http::field::origin]);
    if (host == kPageHost) return serve_page(head, origin);
    Admission admission;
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
std::optional<BridgeBackend::Impl::Response> BridgeBackend::Impl::check_call(const Request& head,
                                                                             Admission& admission) {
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

}  // namespace pavix::framework
