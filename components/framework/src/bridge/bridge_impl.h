#pragma once
// The bridge's parts, shared by its sources: admission.cpp takes callers in
// and reads their requests' heads and bodies, serving.cpp answers them (the
// page's files and the commands), event_streams.cpp keeps each window's
// event streams, and bridge_backend.cpp starts and stops it all and opens
// the windows.

#include <sys/types.h>

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "bridge/browser_window.h"
#include "bridge/handover.h"
#include "pavix/framework/app.h"
#include "pavix/framework/bridge.h"

namespace pavix::framework {
namespace bridge_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Parser = http::request_parser<http::string_body>;
using Serializer = http::response_serializer<http::string_body>;

// A request's line and headers, and all that is read of a connection before
// they are checked.
inline constexpr std::size_t kHeadBytes = 8 * 1024;

// Boost 1.74's Beast speaks boost::string_view.
inline std::string_view sv(beast::string_view text) { return {text.data(), text.size()}; }
inline beast::string_view bsv(std::string_view text) { return {text.data(), text.size()}; }

inline std::string_view path_of(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }
// The host name of a Host header, without a default port.
std::string host_name(std::string_view host);

// An answer of plain text that no cache keeps.
Response text_response(http::status status, std::string text);
// Lets the page's origin read the answer.
void allow_page_origin(Response& response);

// The end of a socket operation: its error code and the bytes it reports.
struct Transfer {
    boost::system::error_code error;
    std::size_t bytes = 0;
};

// The bridge's coroutines wait on every socket and timer operation through
// one non-template adapter: each operation completes through a Completion,
// so Beast's and Asio's composed operations are compiled once for that one
// handler type, not once more for every coroutine handler.
using Completion = std::function<void(boost::system::error_code, std::size_t)>;
using Start = std::function<void(Completion)>;

// Starts the operation and waits for it on the event loop; its error code
// and the bytes it reports.
asio::awaitable<Transfer> transfer_of(Start start);
asio::awaitable<boost::system::error_code> completion_of(Start start);
// Waits until the timer expires or is cancelled.
asio::awaitable<boost::system::error_code> wait_on(asio::steady_timer& timer);

// One accepted connection. Lives on the event loop.
struct Connection : std::enable_shared_from_this<Connection> {
    using Clock = std::chrono::steady_clock;

    explicit Connection(tcp::socket accepted) : socket(std::move(accepted)), deadline(socket.get_executor()) {}

    void close() {
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    // Closes the connection unless done() comes by `by`: the caller owes a
    // request's head or body, or has yet to take more of an answer.
    void expect_by(Clock::time_point by) {
        deadline.expires_at(by);
        deadline.async_wait([self = shared_from_this(), step = ++step_](boost::system::error_code ec) {
            if (!ec && self->step_ == step) self->close();
        });
    }
    void expect_within(std::chrono::milliseconds limit) { expect_by(Clock::now() + limit); }
    void done() {
        ++step_;
        deadline.cancel();
    }

    tcp::socket socket;
    asio::steady_timer deadline;
    const Clock::time_point opened = Clock::now();
    // Whether a call or event stream on it passed every check. Until then it
    // waits in the bridge's line of connections that go first at the cap.
    bool granted = false;
    // Whether it waits for a request's head (rather than a body or an answer).
    bool owes_head = true;
    // While it owes a head: whether the bridge waits on the socket for the
    // head's next bytes, having looked at every byte it took (HeadReader).
    // Otherwise bytes it took are still on their way to being looked at.
    bool awaits_bytes = false;
    // While it owes a head: whether any byte of that head has been taken.
    bool head_begun = false;
    // Whether it still counts toward the connection cap.
    bool holds_slot = true;
    std::list<Connection*>::iterator in_line;  // while holds_slot and not granted
    // Taken in beyond the cap, every slot holding a granted call: its head
    // is read so that a call served first (the quit) is not queued behind
    // them; anything else it asks for waits for a slot.
    bool in_waiting_room = false;
    // Cancelled once it is given a slot (while in the waiting room).
    std::optional<asio::steady_timer> slot_given;

private:
    // Counts what was expected, so that a deadline that passed just as its
    // step was done closes nothing.
    std::uint64_t step_ = 0;
};

// The connection's socket as a request's head is read from it (Beast's
// AsyncReadStream). Each read waits until the socket has bytes and then
// takes what is there at once, on the event loop, so the connection says
// at every moment whether the bridge waits on its caller or holds bytes of
// the head it has yet to look at: a read that took bytes and has yet to
// hand them on never looks like one still waiting. The socket is in
// non-blocking mode.
class HeadReader {
public:
    using executor_type = tcp::socket::executor_type;

    explicit HeadReader(Connection& connection) : connection_(connection) {}
    executor_type get_executor() { return connection_.socket.get_executor(); }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return asio::async_initiate<Handler, void(boost::system::error_code, std::size_t)>(
            [connection = &connection_](auto ready, const Buffers& into) {
                connection->awaits_bytes = true;
                connection->socket.async_wait(tcp::socket::wait_read, ReadWhenReady<Buffers, decltype(ready)>{
                                                                          connection, into, std::move(ready)});
            },
            handler, buffers);
    }

private:
    template <class Buffers, class Handler>
    struct ReadWhenReady {
        Connection* connection;
        Buffers buffers;
        Handler handler;

        void operator()(boost::system::error_code ec) {
            std::size_t taken = 0;
            if (!ec) {
                taken = connection->socket.read_some(buffers, ec);
                // Woken with nothing to take after all: wait again.
                if (ec == asio::error::would_block || ec == asio::error::try_again) {
                    connection->socket.async_wait(tcp::socket::wait_read, std::move(*this));
                    return;
                }
            }
            connection->awaits_bytes = false;
            if (taken > 0) connection->head_begun = true;
            std::move(handler)(ec, taken);
        }
    };

    Connection& connection_;
};

// What a request's head alone decides.
struct Admission {
    std::optional<Response> answer;            // answered without reading the body
    const EmbeddedAsset* page_file = nullptr;  // its bytes follow the answer's head
    std::string window;                        // a command call: the calling window's label
    std::string command;
    const BodyLimit* limit = nullptr;
};

// The page's files, each decompressed once, the first time it is asked for,
// on a worker of the runtime rather than the event loop; every answer then
// shares those bytes. Lives on the event loop.
class PageFiles {
public:
    using Bytes = std::shared_ptr<const std::string>;

    asio::awaitable<std::expected<Bytes, std::string>> bytes(App& app, const EmbeddedAsset& asset);

private:
    struct Entry {
        explicit Entry(asio::any_io_executor executor) : ready(std::move(executor)) {}
        std::optional<std::expected<Bytes, std::string>> result;
        asio::steady_timer ready;  // cancelled once the result is in
    };
    std::map<std::string_view, std::shared_ptr<Entry>> entries_;
};

// One open event stream of a window's page. Lives on the event loop. A frame
// goes to the socket at once whenever the socket takes it: only what the
// socket does not take, because the page has not taken what came before,
// waits here and counts toward the stream's backlog.
class EventStream {
public:
    EventStream(Connection& connection, std::size_t backlog_limit)
        : connection_(connection), limit_(backlog_limit), signal(connection.socket.get_executor()) {}

    // Sends or queues a frame; false when the page is too far behind and the
    // stream was closed by this frame (later ones are dropped until it
    // goes). A frame of any size is taken when nothing waits.
    bool push(std::string frame);
    // Writes what waits, as much of it as the socket takes now.
    void flush();
    [[nodiscard]] bool waiting() const { return !queue_.empty(); }
    [[nodiscard]] bool closed() const { return closed_; }
    // Whether the bridge ended it while its page lives (the page too far
    // behind): the page opens a new one.
    [[nodiscard]] bool cut() const { return cut_; }

private:
    void close();

    Connection& connection_;  // outlives the stream's entry in the bridge's streams
    std::size_t limit_;
    std::deque<std::string> queue_;
    std::size_t written_ = 0;  // of the first frame in the queue
    std::size_t backlog_ = 0;  // the bytes in the queue not yet written
    bool closed_ = false;
    bool cut_ = false;

public:
    // Cancelled when a frame waits or the stream closed.
    asio::steady_timer signal;
    // Whether the bridge counts it among its window's live streams.
    bool counted = false;

    // Closes the stream: its page went away, or the bridge ends it.
    void end() {
        if (!closed_) close();
    }
    // Closes the stream while its page lives, as one too far behind.
    void cut_off() {
        if (closed_) return;
        cut_ = true;
        close();
    }
};

// The event loop, for the bridge's own threads that may outlive it: set
// while the bridge runs, cleared when it stops (the loop may go then).
struct LoopLink {
    std::mutex mutex;
    asio::io_context* loop = nullptr;
};

// What is held for a window whose page is opening (BridgeBackend's notes):
// each event's name and its frame, oldest first.
struct HeldEvent {
    std::string event;
    std::string frame;
};
struct HeldEvents {
    std::deque<HeldEvent> events;
    std::size_t bytes = 0;
};

// What waits for a window's page whose event stream went while the page
// lives: since when it is away, and the framework's events held for it.
struct Returning {
    std::chrono::steady_clock::time_point since;
    HeldEvents held;
};

}  // namespace bridge_detail

class BridgeBackend::Impl : public std::enable_shared_from_this<BridgeBackend::Impl> {
public:
    using Connection = bridge_detail::Connection;
    using Request = bridge_detail::Request;
    using Response = bridge_detail::Response;
    using Admission = bridge_detail::Admission;

    explicit Impl(BridgeOptions options) : options_(std::move(options)) {}

    // bridge_backend.cpp
    std::expected<void, std::string> start(App& app);
    void attach(Window& window);
    void window_changed(Window& window, WindowChange change);
    void stop();
    void quit_begins();
    void finish_answers(std::function<void()> end);
    std::expected<std::string, std::string> handover_address(const Window& window);
    [[nodiscard]] unsigned short port() const { return port_; }
    [[nodiscard]] std::uint64_t bytes_received() const { return bytes_received_; }
    [[nodiscard]] std::size_t open_connections() const { return open_connections_; }
    [[nodiscard]] std::size_t peak_connections() const { return peak_connections_; }
    [[nodiscard]] bool opens_windows() const { return open_windows_; }
    [[nodiscard]] std::string host_resolver_rules() const;

    std::expected<void, std::string> accept(const Window& window, WindowChange change);
    [[nodiscard]] std::expected<PhysicalPosition, std::string> outer_position(const Window& window) const;
    std::expected<std::optional<MonitorInfo>, std::string> screen();
    [[nodiscard]] bool separate_page_storage() const { return open_windows_; }

    // event_streams.cpp
    Delivery deliver(const Window& window, std::string_view event, std::string_view payload);
    void cut_event_streams(const std::string& label);

private:
    // A window's Chromium. `ending` once the bridge asked it to end or its
    // page went: a window shown again then waits for its end (`relaunch`),
    // since a Chromium started on the same user data folder meanwhile would
    // hand its window to the one ending.
    struct Browser {
        std::shared_ptr<BrowserWindow> session;
        bool ending = false;
        bool relaunch = false;
        // While its page is gone and it is given time to end by itself.
        std::unique_ptr<bridge_detail::asio::steady_timer> grace;
        // Once it is asked to close: it is ended with a signal unless it
        // has ended by then.
        std::unique_ptr<bridge_detail::asio::steady_timer> closing;
        // Opened where the browser chose, the screen being unknown then: it
        // is placed once the screen is known.
        bool unplaced = false;
        // A show of the window was asked for and has yet to be given to the
        // browser; once given, the browser owes it until carried out.
        bool show_asked = false;
        [[nodiscard]] bool owes_show() const { return show_asked || session->show_owed(); }
    };

    // bridge_backend.cpp
    // Brings the window's Chromium in line with the window's state after a
    // change (on the event loop); `again`: its state is given again while
    // the real window may not be in it (BrowserWindow::restate).
    void sync(const std::string& label, WindowChange change, bool again = false);
    void launch(const std::string& label);
    // Starts holding events for a window shown without a page (none, or its
    // browser ending), and drops what is held for one hidden or closed.
    void follow_opening(const Window& window);
    // Notes a show of the window asked for (shown, focused, restored), on
    // the thread that asks.
    void note_show(const Window& window);
    // Asks the browser to close (BrowserWindow::end): it writes what its
    // pages stored and ends by itself, or gets a signal after
    // browser_close_grace. Under mutex_.
    void end_browser(Browser& browser);
    // Holds the browser to its end, which it comes to by itself, and ends
    // it unless it has ended after the grace.
    void await_end(const std::string& label, Browser& browser);
    void watch(const std::string& label, pid_t pid);
    // The window's page went away without the bridge asking: the user
    // closed the window (or its browser ended by itself).
    void page_gone(const std::string& label);
    // The user changed the real window's state through the desktop: the
    // window takes it on.
    void real_state_changed(const std::string& label, BrowserWindow::Shown shown);
    // The user closed the real window while its page asks before it goes:
    // the application's close request, the page living on.
    void close_asked(const std::string& label);
    // A window's page told the screen's work area.
    void screen_seen(const std::string& label, BrowserWindow::Screen screen);
    // The real window a window's model asks for. Takes mutex_.
    [[nodiscard]] BrowserWindow::Wanted wanted_of(const Window& window);
    // The window of a known token; its page has arrived, so the address
    // handed over for it is no longer needed.
    std::optional<std::string> window_of_token(std::string_view token);

    // admission.cpp
    static bridge_detail::asio::awaitable<void> accept_loop(std::shared_ptr<Impl> self);
    enum class Room { made, soon, none };
    Room make_room();
    void take_in(Connection& connection);
    // Gives free slots to connections in the waiting room that wait for
    // one, first come first served, making room where it can.
    void hand_out_slots();
    // Waits until the connection, from the waiting room, holds a slot;
    // false when it went meanwhile. A connection holding one has it at once.
    static bridge_detail::asio::awaitable<bool> take_slot(std::shared_ptr<Impl> self,
                                                          std::shared_ptr<Connection> connection);
    void grant(Connection& connection);
    void release(Connection& connection);
    static bridge_detail::asio::awaitable<void> session(std::shared_ptr<Impl> self,
                                                        std::shared_ptr<Connection> connection);
    bridge_detail::asio::awaitable<bool> serve_request(const std::shared_ptr<Connection>& connection,
                                                       bridge_detail::beast::flat_buffer& buffer);
    bridge_detail::asio::awaitable<boost::system::error_code> read_request_head(
        const std::shared_ptr<Connection>& connection, bridge_detail::beast::flat_buffer& buffer,
        bridge_detail::Parser& parser);
    bridge_detail::asio::awaitable<boost::system::error_code> read_request_body(
        const std::shared_ptr<Connection>& connection, bridge_detail::beast::flat_buffer& buffer,
        bridge_detail::Parser& parser, const BodyLimit& limit);
    Admission admit(const Request& head);
    std::optional<Response> check_call(const Request& head, Admission& admission);
    void count_received(const bridge_detail::Transfer& read, std::size_t before, std::size_t after);

    // serving.cpp
    Admission serve_page(const Request& request, std::string_view origin);
    bridge_detail::asio::awaitable<Response> call_command(Request& request, std::string label, std::string command);
    bridge_detail::asio::awaitable<boost::system::error_code> write_answer(
        const std::shared_ptr<Connection>& connection, Response& response);
    // A granted call's answer went out, or its connection did: the
    // application's end goes ahead once no call is left under way.
    void answer_settled();
    // While the application ends: ends the loop once no granted call is
    // left unanswered and every browser has ended, or once the quit window
    // has; cuts short the calls under way once its work has.
    void settle_quit();
    bridge_detail::asio::awaitable<boost::system::error_code> write_bytes(const std::shared_ptr<Connection>& connection,
                                                                          std::string_view bytes);

    // event_streams.cpp
    [[nodiscard]] bool is_event_stream(const Request& request) const;
    // Keeps an event for the window whose page has no stream open, if the
    // page is opening (the application's events) or opening its stream
    // again (the framework's). Under mutex_.
    Delivery hold(const std::string& label, std::string_view event, std::string frame);
    void keep(bridge_detail::HeldEvents& held, std::string_view event, std::string frame) const;
    // Whether the window's page lives, though none of its streams may be
    // open: its browser has not ended. Under mutex_.
    [[nodiscard]] bool page_lives(const std::string& label) const;
    // Ends the window's event streams (its page is gone) and stops counting them.
    void end_streams(const std::string& label);
    void uncount(bridge_detail::EventStream& stream, const std::string& label);
    bridge_detail::asio::awaitable<void> serve_events(const std::shared_ptr<Connection>& connection,
                                                      const Request& request);

    BridgeOptions options_;
    App* app_ = nullptr;
    bool open_windows_ = false;
    std::atomic<bool> stopped_ = false;
    std::optional<bridge_detail::tcp::acceptor> acceptor_;
    unsigned short port_ = 0;
    std::optional<AddressHandover> handover_;
    std::mutex mutex_;  // guards tokens_, browsers_, live_streams_, opening_, returning_, screen_
    std::map<std::string, std::string> tokens_;  // token to window label
    std::map<std::string, Browser> browsers_;    // window label to its Chromium
    // Window label to the number of its event streams that are open.
    std::map<std::string, std::size_t, std::less<>> live_streams_;
    // Window label to the events held for its page, which is opening.
    std::map<std::string, bridge_detail::HeldEvents, std::less<>> opening_;
    // Window label to what waits for its page, which opens its stream again.
    std::map<std::string, bridge_detail::Returning, std::less<>> returning_;
    // The work area of the screen, as the windows' pages last told it.
    std::optional<BrowserWindow::Screen> screen_;
    const std::shared_ptr<bridge_detail::LoopLink> loop_link_ = std::make_shared<bridge_detail::LoopLink>();
    // The rest lives on the event loop.
    std::multimap<std::string, std::shared_ptr<bridge_detail::EventStream>> streams_;
    std::optional<bridge_detail::asio::steady_timer> slot_freed_;  // cancelled whenever a slot frees
    // Granted calls that have yet to be answered: waiting for a slot,
    // running, or their answer being written.
    std::size_t calls_under_way_ = 0;
    // Set once the application is to end: no command runs any more, and
    // `end_` ends the loop (settle_quit).
    bool quitting_ = false;
    std::function<void()> end_;
    std::optional<bridge_detail::asio::steady_timer> quit_wait_;
    std::atomic<std::size_t> open_connections_ = 0;
    // Connections without a granted call, in the order they were taken in.
    std::list<Connection*> line_;
    // Connections taken in beyond the cap (Connection::in_waiting_room), and
    // those of them that wait for a slot, in the order their heads came.
    std::size_t waiting_room_ = 0;
    std::deque<std::shared_ptr<Connection>> slot_waiters_;
    bridge_detail::PageFiles page_files_;
    std::atomic<std::size_t> peak_connections_ = 0;
    std::atomic<std::uint64_t> bytes_received_ = 0;
};

}  // namespace pavix::framework
