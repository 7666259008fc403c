// Event streams: each window's page gets its events on Server-Sent Events
// streams, each frame written as soon as the socket takes it.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <boost/asio/post.hpp>
#include <set>

#include "bridge/bridge_impl.h"
#include "pavix/json/write.h"

namespace pavix::framework {

using namespace bridge_detail;

namespace {

constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
// The framework's own events, never held for a page that is opening.
constexpr std::string_view kFrameworkScheme = "pavix://";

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

// What goes before the held events: their names, each once, in order.
std::string held_names_frame(const std::deque<HeldEvent>& events) {
    json::Array names;
    std::set<std::string_view> seen;
    for (const auto& held : events)
        if (seen.insert(held.event).second) names.emplace_back(held.event);
    return sse_frame(kHeldEvent, json::to_json_compact(json::Value(std::move(names))));
}

// Waits until the socket takes more bytes.
asio::awaitable<boost::system::error_code> wait_writable(tcp::socket& socket) {
    return completion_of([socket = &socket](Completion done) {
        socket->async_wait(tcp::socket::wait_write,
                           [done = std::move(done)](boost::system::error_code ec) { done(ec, 0); });
    });
}

// Writes what the socket (non-blocking) takes at once into `taken`; false
// when the page went away.
bool write_now(tcp::socket& socket, std::string_view bytes, std::size_t& taken) {
    boost::system::error_code ec;
    taken = socket.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
        taken = 0;
        return true;
    }
    return !ec;
}

}  // namespace

namespace bridge_detail {

bool EventStream::push(std::string frame) {
    if (closed_) return true;
    if (queue_.empty()) {
        std::size_t taken = 0;
        if (!write_now(connection_.socket, frame, taken)) {
            close();
            return true;
        }
        if (taken == frame.size()) return true;
        written_ = taken;
        backlog_ = frame.size() - taken;
        queue_.push_back(std::move(frame));
        signal.cancel();
        return true;
    }
    if (backlog_ + frame.size() > limit_) {
        cut_off();
        return false;
    }
    backlog_ += frame.size();
    queue_.push_back(std::move(frame));
    return true;
}

void EventStream::flush() {
    while (!queue_.empty()) {
        const std::string& front = queue_.front();
        std::size_t taken = 0;
        if (!write_now(connection_.socket, std::string_view(front).substr(written_), taken)) {
            close();
            return;
        }
        written_ += taken;
        backlog_ -= taken;
        if (written_ < front.size()) return;
        queue_.pop_front();
        written_ = 0;
    }
}

void EventStream::close() {
    closed_ = true;
    queue_.clear();
    backlog_ = 0;
    connection_.close();
    signal.cancel();
}

}  // namespace bridge_detail

// Taken means a page had a stream open for the event: the frame goes to it
// (a stream that ends before it is written loses it, as a page that goes
// just after an event does). Without one, a page that is opening, or
// opening its stream again, may have it held.
Delivery BridgeBackend::Impl::deliver(const Window& window, std::string_view event, std::string_view payload) {
    std::string frame = sse_frame(event, payload);
    {
        std::scoped_lock lock(mutex_);
        if (!live_streams_.contains(window.label())) return hold(window.label(), event, std::move(frame));
    }
    asio::post(app_->loop(), [self = shared_from_this(), label = window.label(), frame = std::move(frame)] {
        auto [first, last] = self->streams_.equal_range(label);
        for (auto it = first; it != last; ++it) {
            if (!it->second->push(frame)) {
                spdlog::warn("the page of window {} stopped reading its events; its stream is closed", label);
                self->uncount(*it->second, label);
            }
        }
    });
    return Delivery::taken;
}

Delivery BridgeBackend::Impl::hold(const std::string& label, std::string_view event, std::string frame) {
    const bool framework_event = event.starts_with(kFrameworkScheme);
    if (const auto away = returning_.find(label); away != returning_.end()) {
        if (std::chrono::steady_clock::now() - away->second.since < options_.page_return_grace) {
            if (!framework_event) return Delivery::missed;
            keep(away->second.held, event, std::move(frame));
            return Delivery::awaited;
        }
        returning_.erase(away);  // away too long: taken for gone
    }
    const auto found = opening_.find(label);
    // A change of the shared storage is held too: the page may have joined
    // the storage before its stream opened.
    if (found != opening_.end() && (!framework_event || event == ops::kStorageEvent))
        keep(found->second, event, std::move(frame));
    return Delivery::missed;
}

void BridgeBackend::Impl::keep(HeldEvents& held, std::string_view event, std::string frame) const {
    held.bytes += frame.size();
    held.events.push_back({std::string(event), std::move(frame)});
    while (!held.events.empty() && (held.events.size() > options_.held_events || held.bytes > options_.held_bytes)) {
        held.bytes -= held.events.front().frame.size();
        held.events.pop_front();
    }
}

bool BridgeBackend::Impl::page_lives(const std::string& label) const {
    if (!open_windows_) return false;
    const auto found = browsers_.find(label);
    return found != browsers_.end() && !found->second.ending;
}

// A window whose last stream goes while its page lives waits for the page
// to open a new one.
void BridgeBackend::Impl::uncount(EventStream& stream, const std::string& label) {
    if (!stream.counted) return;
    stream.counted = false;
    std::scoped_lock lock(mutex_);
    const auto found = live_streams_.find(label);
    if (found == live_streams_.end() || --found->second > 0) return;
    live_streams_.erase(found);
    if (stopped_ || !(stream.cut() || page_lives(label))) return;
    returning_.try_emplace(label, Returning{.since = std::chrono::steady_clock::now(), .held = {}});
}

void BridgeBackend::Impl::cut_event_streams(const std::string& label) {
    auto [first, last] = streams_.equal_range(label);
    for (auto it = first; it != last; ++it) {
        it->second->cut_off();
        uncount(*it->second, label);
    }
}

void BridgeBackend::Impl::end_streams(const std::string& label) {
    auto [first, last] = streams_.equal_range(label);
    for (auto it = first; it != last; ++it) {
        it->second->end();
        uncount(*it->second, label);
    }
}

bool BridgeBackend::Impl::is_event_stream(const Request& request) const {
    return request.method() == http::verb::get && host_name(sv(request[http::field::host])) == kIpcHost &&
           path_of(sv(request.target())) == "/events";
}

// An event stream is written without a write timeout: its keep-alives
// find a page that went away, and one that stays but stops reading is held
// to its backlog limit (EventStream::push).
asio::awaitable<void> BridgeBackend::Impl::serve_events(const std::shared_ptr<Connection>& connection,
                                                        const Request& request) {
    const auto label = window_of_token(query_value(sv(request.target()), "token"));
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
    grant(*connection);
    const std::string head = fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "Access-Control-Allow-Origin: {}\r\nVary: Origin\r\nConnection: keep-alive\r\n\r\n: open\n\n",
        kPageOrigin);
    auto events = std::make_shared<EventStream>(*connection, options_.event_backlog);
    boost::system::error_code ignored;
    connection->socket.non_blocking(true, ignored);
    // Subscribe before the page can see ": open": an event sent once the
    // stream looks open must find it registered.
    const auto entry = streams_.emplace(*label, events);
    events->counted = true;
    // What was held while the page opened goes first: an event sent from
    // now on is posted to this loop, and so written after it.
    HeldEvents held;
    {
        std::scoped_lock lock(mutex_);
        ++live_streams_[*label];
        if (const auto opening = opening_.find(*label); opening != opening_.end()) {
            held = std::move(opening->second);
            opening_.erase(opening);
        }
        if (const auto back = returning_.find(*label); back != returning_.end()) {
            for (auto& event : back->second.held.events) held.events.push_back(std::move(event));
            returning_.erase(back);
        }
    }
    // A page sends nothing on its stream: the socket turns readable only
    // when the page has gone, which ends the stream at once, so that no
    // event counts as delivered to it.
    connection->socket.async_wait(tcp::socket::wait_read, [events, connection](boost::system::error_code ec) {
        if (!ec) events->end();
    });
    events->push(head);
    if (!held.events.empty()) {
        events->push(held_names_frame(held.events));
        for (auto& event : held.events) events->push(std::move(event.frame));
    }
    while (!stopped_ && !events->closed()) {
        if (events->waiting()) {
            // The page has yet to take what came before.
            if (co_await wait_writable(connection->socket)) break;
            events->flush();
        } else {
            events->signal.expires_after(kKeepAliveEvery);
            if (!co_await wait_on(events->signal)) events->push(": keep-alive\n\n");
        }
    }
    uncount(*events, *label);
    streams_.erase(entry);
}

}  // namespace pavix::framework
