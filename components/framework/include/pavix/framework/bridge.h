#pragma once
// The Linux bridge backend. A loopback HTTP server (127.0.0.1, a random port)
// serves the embedded page at http://pavix.localhost/ and the page's calls at
// http://ipc.localhost/<command>; events reach each window's page on one
// Server-Sent Events stream, http://ipc.localhost/events. Every window gets a
// random token in its page address's fragment; the page sends it with each
// call and it tells the server which window calls.
//
// The server refuses a call without a known token, a request whose Host is
// neither of the two names, an ipc request whose Origin is not the page's,
// and a command the window is not granted, from the request's head alone:
// none of a refused call's body is read, and a refused answer ends its
// connection. A granted call's body is read up to its command's limit
// (Context::body_limits); a larger one is refused with 413 without being
// read whole. Only the page origin gets CORS answers. The page's files are
// each decompressed once, when first asked for, away from the event loop;
// serving one costs no more than writing its bytes.
//
// A caller has bounded time for each request: its head must come within the
// header timeout, counted from the connection's start (from its last answer
// once the connection has carried a granted call), and a granted call's body
// within the body deadline, counted from the head. It must take each
// answer's bytes as they come: an answer of which the caller takes nothing
// for the write timeout is given up.
//
// A caller is taken in once the first bytes of its request have come (one
// that sends nothing, no sooner than the header timeout). At most
// max_connections are served at once. A caller beyond them waits in the
// listen queue, and room is made for it by closing the connection that has
// gone longest without a granted call: one the bridge waits on for a
// request's head with nothing of it sent, else one whose head stopped part
// way, else one being answered. A connection with any of a request still on
// its way to being looked at (on its socket or taken and not yet parsed) is
// never closed to make room, and a command runs only for a connection still
// open, so a call that takes effect is answered. Every call and
// event stream of the page carries its window's token, so such a
// connection is a stranger's, or one the page fetched its files on (a
// later fetch opens a new one). A caller that finds every slot holding a
// granted call is taken into a waiting room as large as the listen queue,
// where its head is read: a call the application serves first (its quit) is
// answered at once, ahead of every caller, a refusal is answered, and
// anything else waits until a slot frees, in the order the heads came. So a
// local process without the token delays the page by no more than the time
// the bridge takes to go through the callers queued ahead of it. A
// connection is closed unanswered only for its own fault: a head or body
// too slow, too large or malformed, an answer it does not read, or holding
// a slot without a granted call while others wait.
//
// Once the application is to end (App::exit), no command starts any more:
// every granted call that has yet to start, waiting for a slot or for a
// worker, and every call that comes, is answered 503 (kQuittingText). The
// loop ends once every granted call has been answered and every window's
// browser has ended, or when the quit window ends (App::quit_ends_by); the
// calls still under way when its work ends are cut short (App::cut_short).
//
// An event stream has no write timeout. Each event goes to the stream's
// socket as soon as the socket takes it; what the socket does not take,
// because the page has not read what came before, waits, up to a bounded
// backlog beyond which the stream is closed.
//
// A window shown without a page (its browser being started) has its page
// opening until the page's event stream connects. The events sent to it
// meanwhile are held, in order and within bounds (held_events, held_bytes:
// the oldest go first), and reach the stream first, after kHeldEvent with
// the list of their names, so that the page keeps each of them until it
// listens to it. A held event was taken by no page (Window::emit answers
// false). The framework's own events ("pavix://…") are not held: they
// concern the page that is there now, as a close or quit question that its
// sender answers itself when no page takes it. A change of the shared
// storage is (ops::kStorageEvent): the page may have joined the storage
// before its stream opened, and takes each change in order as it comes.
// What is held goes when the window is hidden or closed, or when its
// browser ends.
//
// A page whose event stream goes while the page lives is opening it again:
// with a display, one whose browser has not ended and whose page target is
// there; in any case, one whose stream the bridge itself ended (its page too
// far behind). Until it is back, for page_return_grace at most, the
// framework's own events sent to it wait for it (Delivery::awaited), within
// the same bounds, and reach the new stream first: a close or quit question
// concerns that page and its unsaved work. The application's events are not
// held for it: the page reads again what they would have said.
//
// With a display each window opens as a Chromium app window, a browser of
// its own (a user data folder of its own under the webview folder) that the
// bridge drives over its DevTools pipe. It opens blank, with the window's
// title, and the bridge then opens the page address without its token,
// which the page finds in its session storage (kTokenStorageKey), put there
// over the pipe before the page's scripts run: neither the token nor a path
// of the user's is ever the window's title. A hidden window is minimised
// with its page alive (one kept out of the taskbar ends with its page), and
// a window whose page goes without the bridge asking is asked to close, as
// the user closed it. A window in the taskbar whose page asks before it
// goes (a `beforeunload` handler) keeps its page when the user closes it,
// however closed: the bridge answers the browser's question itself (the
// page stays) and the window is asked to close, as the close button of a
// window of the application's own asks it. A browser the bridge ends (a
// window kept out of the taskbar hidden, one whose page went, every one
// once the quit begins) is asked over its pipe to close, as a user quits
// it, with no question of its pages': it writes what they stored (their
// local storage) and ends by itself; only one that has not ended after
// browser_close_grace, or by the quit window's end, gets a signal. No
// window opens once the quit has begun. The model follows the real
// window: one the user restores through the desktop is shown, one the user
// minimises is minimised. The monitor queries answer the work area of the
// screen as the windows' pages see it (in the browser's screen
// coordinates, at scale 1), once a page has told it; a window the
// application has not placed opens centred on it, as a desktop's window
// manager places a new window. Without a display (tests, CI) windows stay models and a
// browser driven by the tests opens their page addresses. No window token
// goes where another local user can read it: a browser's arguments carry
// none, and the address shown when no window opens is the file:// address
// of a page file that only this user may read, which sends the window on to
// its page address and stays until the bridge stops (handover_address).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pavix/framework/backend.h"

namespace pavix::framework {

inline constexpr std::string_view kPageHost = "pavix.localhost";
inline constexpr std::string_view kIpcHost = "ipc.localhost";
inline constexpr std::string_view kPageOrigin = "http://pavix.localhost";
inline constexpr std::string_view kTokenHeader = "pavix-token";
// Where the page of a window the bridge opens in a browser finds its token:
// in its session storage under this key (the address opened carries none).
inline constexpr std::string_view kTokenStorageKey = "pavix-window-token";
// Comes first on the event stream of a page that was opening when events
// were held for it: their names, a JSON array of texts, in order.
inline constexpr std::string_view kHeldEvent = "pavix://held";

struct BridgeOptions {
    // Open Chromium app windows. Unset: open them when a display is there
    // (DISPLAY or WAYLAND_DISPLAY) and PAVIX_HEADLESS is not set.
    std::optional<bool> open_windows;
    std::filesystem::path chromium = "/usr/bin/chromium";
    // Chromium's user data folder; empty: "<local data>/webview".
    std::filesystem::path webview_data;
    std::chrono::milliseconds header_timeout = std::chrono::seconds(5);
    // How long a granted call's body may take, counted from its head: this
    // much, plus the time its length (or, without one, its command's limit)
    // takes at body_bytes_per_second.
    std::chrono::milliseconds body_timeout = std::chrono::seconds(10);
    std::uint64_t body_bytes_per_second = 16 * 1024 * 1024;
    // How long an answer may wait for its caller to take any more of it,
    // counted from the last bytes taken, not from the answer's start.
    std::chrono::milliseconds write_timeout = std::chrono::seconds(10);
    std::size_t max_connections = 64;
    // How many callers beyond them are taken in while every slot holds a
    // granted call: their heads are read, so that a call the application
    // serves first (Builder::serve_first, its quit) is answered at once,
    // ahead of every caller; their other calls wait for a slot in turn. As
    // many as the listen queue holds, so that no caller that reached the
    // bridge waits unread behind them; fewer when the process may not open
    // that many files (the bridge raises its limit toward the system's).
    std::size_t waiting_room = 4096;
    // Each connection's socket send buffer in bytes; 0 leaves it to the
    // system, which grows it to megabytes (tests make it small so that an
    // answer no one reads stalls soon).
    int send_buffer = 0;
    // How far an event stream's page may fall behind: the bytes of events
    // its socket did not take, beyond which the stream is closed (the page's
    // EventSource opens a new one once it reads again).
    std::size_t event_backlog = 4 * 1024 * 1024;
    // The most events, and bytes of them, held for a window whose page is
    // opening; beyond either the oldest go.
    std::size_t held_events = 128;
    std::size_t held_bytes = 512 * 1024;
    // How long a page whose event stream went while it lives is taken to
    // be opening it again; after that it counts as gone.
    std::chrono::milliseconds page_return_grace = std::chrono::seconds(10);
    // How long the browser of a window whose page went by itself (the user
    // closed it) is given to end by itself before it is ended: it ends once
    // its last window has closed, after sending what its page sent as it
    // went (fetch keepalive).
    std::chrono::milliseconds page_gone_grace = std::chrono::seconds(5);
    // How long a window's browser asked to close has to end before it is
    // ended with a signal: it closes its windows and writes what its pages
    // stored first, as when the user quits it. Within the quit window, the
    // window's end is the bound.
    std::chrono::milliseconds browser_close_grace = std::chrono::seconds(5);
    // How often each window's real state (minimised, shown, maximised) is
    // looked at, so that a window the user minimised or restored through
    // the desktop is minimised or shown in the model too; and how long the
    // desktop may take to carry out a state the bridge gave a window before
    // the real window's own state counts again.
    std::chrono::milliseconds window_state_poll = std::chrono::milliseconds(250);
    std::chrono::milliseconds window_state_settle = std::chrono::seconds(5);
};

class BridgeBackend final : public Backend {
public:
    explicit BridgeBackend(BridgeOptions options = {});
    ~BridgeBackend() override;

    std::expected<void, std::string> start(App& app) override;
    void attach(Window& window) override;
    void window_changed(Window& window, WindowChange change) override;
    Delivery deliver(const Window& window, std::string_view event, std::string_view payload_json) override;
    void stop() override;
    void quit_begins() override;
    void finish_answers(std::function<void()> end) override;
    // With windows opened: each window's page has a browser, and so a local
    // storage, of its own.
    [[nodiscard]] bool separate_page_storage() const override;
    std::expected<void, std::string> accept(const Window& window, WindowChange change) override;
    // With windows opened, only a place the application gave the window is
    // known (the desktop places a new window itself).
    std::expected<PhysicalPosition, std::string> outer_position(const Window& window) override;
    std::expected<std::optional<MonitorInfo>, std::string> current_monitor(const Window& window) override;
    std::expected<std::optional<MonitorInfo>, std::string> primary_monitor(const Window& window) override;

    // The loopback port, once started.
    [[nodiscard]] unsigned short port() const;
    // "MAP pavix.localhost 127.0.0.1:<port>, MAP ipc.localhost 127.0.0.1:<port>"
    [[nodiscard]] std::string host_resolver_rules() const;
    [[nodiscard]] bool opens_windows() const;
    // A file:// address that opens the window's page in a browser: a page
    // file only this user may read, kept until the bridge stops. For the
    // address shown when no window opens, which may be opened again.
    [[nodiscard]] std::expected<std::string, std::string> handover_address(const Window& window);
    // The bytes read from callers' connections so far.
    [[nodiscard]] std::uint64_t bytes_received() const;
    // The connections open now.
    [[nodiscard]] std::size_t open_connections() const;
    // The most connections that were open at once so far.
    [[nodiscard]] std::size_t peak_connections() const;
    // Ends the window's event streams as one whose page is too far behind
    // is ended: its page opens a new one (for tests; on the event loop).
    void cut_event_streams(const std::string& label);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace pavix::framework
