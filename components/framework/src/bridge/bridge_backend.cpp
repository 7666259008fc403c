#include "bridge/bridge_backend.h"

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>

#include "bridge/bridge_impl.h"
#include "bridge/chromium_window.h"
#include "close_on_exec.h"
#include "page_storage.h"
#include "pavix/base/saturating.h"
#include "pavix/framework/desktop_notice.h"
#include "pavix/json/value.h"
#include "pavix/json/write.h"

namespace pavix::framework {

using namespace bridge_detail;

namespace {

// Callers beyond the connection cap wait here for a slot. The kernel takes at
// most net.core.somaxconn (4096 by default since Linux 5.4); a caller beyond
// even that is not refused: its handshake is retried by its own TCP stack.
constexpr int kListenBacklog = 4096;
// Files the process keeps for its own work (its log, its locks, the
// windows' pipes, the library's files) beyond the callers' connections.
constexpr rlim_t kOwnFiles = 256;
// How often the end of the application looks whether the windows' browsers
// have ended (each one's end is heard on a thread of its own).
constexpr auto kBrowserEndPoll = std::chrono::milliseconds(50);
// How long the bridge's stop waits for the browsers it ended with a signal,
// so that a start that follows opens its windows in browsers of its own.
constexpr auto kSignalledBrowsersEnd = std::chrono::seconds(1);

// Lets the process hold `callers` connections besides its own files,
// raising its soft limit of open files toward the hard one when needed;
// answers how many it may hold.
std::size_t room_for_callers(std::size_t callers) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return callers;
    const rlim_t wanted = static_cast<rlim_t>(callers) + kOwnFiles;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return callers;
    return limit.rlim_cur > kOwnFiles ? static_cast<std::size_t>(limit.rlim_cur - kOwnFiles) : 0;
}

std::string random_token() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

}  // namespace

std::expected<void, std::string> BridgeBackend::Impl::start(App& app) {
    if (sodium_init() < 0) return std::unexpected("the random source could not be set up");
    app_ = &app;
    {
        std::scoped_lock lock(loop_link_->mutex);
        loop_link_->loop = &app.loop();
    }
    open_windows_ = options_.open_windows.value_or(display_present());
    if (options_.webview_data.empty()) options_.webview_data = app.paths().local_data / "webview";
    // The waiting room as large as the process may hold open.
    const std::size_t callers = room_for_callers(options_.max_connections + options_.waiting_room);
    options_.waiting_room = std::min(options_.waiting_room, callers - std::min(callers, options_.max_connections));
    handover_.emplace(app.paths().local_data / "handover");
    boost::system::error_code ec;
    acceptor_.emplace(app.loop());
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    ec = open_close_on_exec(*acceptor_, endpoint.protocol());
    if (!ec) acceptor_->bind(endpoint, ec);
    if (!ec) acceptor_->listen(kListenBacklog, ec);
    if (ec) return std::unexpected(fmt::format("the page server could not listen on 127.0.0.1: {}", ec.message()));
    // A caller is taken in once the first bytes of its request have come, or,
    // sending nothing, once the kernel stops waiting for them (no sooner than
    // the header timeout): a connection that says nothing never stands before
    // one whose request is on its way.
    const int defer = static_cast<int>(
        std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(options_.header_timeout).count()));
    ::setsockopt(acceptor_->native_handle(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer, sizeof defer);
    port_ = acceptor_->local_endpoint().port();
    slot_freed_.emplace(app.loop());
    asio::co_spawn(app.loop(), accept_loop(shared_from_this()), asio::detached);
    return {};
}

void BridgeBackend::Impl::attach(Window& window) {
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

namespace {

// Rounded half away from zero, limited to int; not a number gives 0.
int whole(double value) { return base::saturating_cast<int>(std::round(value)); }

// Where a length starts to stand in the middle of a span; at its start when
// it is longer.
int centred(int start, int span, int length) {
    return base::saturating_add(start, std::max(0, base::saturating_sub(span, length) / 2));
}

// The page a window opens in its browser: its address without the token,
// which reaches the page in its session storage (where the page keeps it
// for its reloads) before the page's own scripts run. The address a window
// shows while its page opens is its title then (Chromium titles a page
// without a title of its own by its address): neither the token nor a path
// of the user's ever shows.
BrowserWindow::Page page_of(const Window& window) {
    const std::string& address = window.page_address();
    const std::size_t fragment = address.find("#token=");
    const std::string token = fragment == std::string::npos ? std::string() : address.substr(fragment + 7);
    const auto text = [](std::string_view value) { return json::to_json_compact(json::Value(std::string(value))); };
    return {.address = address.substr(0, fragment),
            .first_script = fmt::format("if (location.origin === {}) sessionStorage.setItem({}, {});",
                                        text(kPageOrigin), text(kTokenStorageKey), text(token))};
}

// What the window shows until its page opens: a page with the window's
// title and nothing else (it is in Chromium's arguments, for every local
// user to read).
std::string blank_page(std::string_view title) {
    std::string page = "data:text/html;charset=utf-8,";
    for (const char c : fmt::format("<!doctype html><title>{}</title>", title)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        page += plain ? std::string(1, c) : fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return page;
}

// A window kept out of the taskbar could not be found again minimised:
// hiding it ends its page, and showing it again opens a new one.
bool keeps_page_when_hidden(const Window& window) { return !window.config().skip_taskbar; }

}  // namespace

// The real window a window's model asks for: a hidden window is a minimised
// one, whose page lives on. One the application has not placed stands in
// the middle of the screen, once the screen is known.
BrowserWindow::Wanted BridgeBackend::Impl::wanted_of(const Window& window) {
    std::scoped_lock lock(mutex_);
    BrowserWindow::Wanted wanted;
    if (!window.is_visible() || window.is_minimized())
        wanted.shown = BrowserWindow::Shown::minimized;
    else if (window.is_maximized())
        wanted.shown = BrowserWindow::Shown::maximized;
    const LogicalSize size = window.size();
    wanted.width = whole(size.width);
    wanted.height = whole(size.height);
    if (const auto position = window.position())
        wanted.position = std::pair{whole(position->x), whole(position->y)};
    else if (screen_)
        wanted.position = std::pair{centred(screen_->left, screen_->width, wanted.width),
                                    centred(screen_->top, screen_->height, wanted.height)};
    return wanted;
}

void BridgeBackend::Impl::window_changed(Window& window, WindowChange change) {
    if (open_windows_) follow_opening(window);
    if (open_windows_ && change == WindowChange::unminimized) note_show(window);
    // The focus is given in accept(), which sees every request for it.
    if (!open_windows_ || change == WindowChange::created || change == WindowChange::theme ||
        change == WindowChange::dragging || change == WindowChange::focused)
        return;
    asio::post(app_->loop(),
               [self = shared_from_this(), label = window.label(), change] { self->sync(label, change); });
}

// Seen as the window changes, on the thread that changes it: an event sent
// just after the window was shown is held, although its browser starts on
// the event loop a little later.
void BridgeBackend::Impl::follow_opening(const Window& window) {
    const std::string& label = window.label();
    std::scoped_lock lock(mutex_);
    if (window.is_closed() || !window.is_visible()) {
        opening_.erase(label);
        return;
    }
    if (opening_.contains(label) || live_streams_.contains(label)) return;
    const auto browser = browsers_.find(label);
    if (browser == browsers_.end() || browser->second.ending) opening_.try_emplace(label);
}

void BridgeBackend::Impl::note_show(const Window& window) {
    std::scoped_lock lock(mutex_);
    if (const auto browser = browsers_.find(window.label()); browser != browsers_.end())
        browser->second.show_asked = true;
}

// Where a window stands is known once the application has placed it; the
// place the desktop chose for it is not asked.
std::expected<PhysicalPosition, std::string> BridgeBackend::Impl::outer_position(const Window& window) const {
    if (open_windows_ && !window.position()) return std::unexpected("the window's place on the screen is not known");
    const LogicalPosition position = window.position().value_or(LogicalPosition{});
    return PhysicalPosition{whole(position.x), whole(position.y)};
}

// The screen the windows' pages see: the only one the bridge knows of, so
// also the one each window is on. Its coordinates are those the bridge
// places windows in.
std::expected<std::optional<MonitorInfo>, std::string> BridgeBackend::Impl::screen() {
    std::scoped_lock lock(mutex_);
    if (!screen_) return std::nullopt;
    return MonitorInfo{
        .work_position = {screen_->left, screen_->top},
        .work_size = {static_cast<std::uint32_t>(screen_->width), static_cast<std::uint32_t>(screen_->height)},
        .scale_factor = 1.0};
}

// A window asked for the focus comes to the front, also when its model has
// the focus already: the user may have minimised the real window meanwhile.
// So a window asked to hide or show in the state its model is in already
// is given that state again while the real window may not be there: the
// user may have undone it before any look saw.
std::expected<void, std::string> BridgeBackend::Impl::accept(const Window& window, WindowChange change) {
    if (!open_windows_) return {};
    if (change == WindowChange::shown || change == WindowChange::focused) note_show(window);
    const bool again = (change == WindowChange::hidden && !window.is_visible()) ||
                       (change == WindowChange::shown && window.is_visible());
    if (change == WindowChange::focused || again)
        asio::post(app_->loop(), [self = shared_from_this(), label = window.label(), change, again] {
            self->sync(label, change, again);
        });
    return {};
}

void BridgeBackend::Impl::sync(const std::string& label, WindowChange change, bool again) {
    if (stopped_) return;
    Window* window = app_->window(label);
    const bool gone = !window || window->is_closed();
    const bool visible = !gone && window->is_visible();
    const bool asks_show =
        change == WindowChange::shown || change == WindowChange::focused || change == WindowChange::unminimized;
    const bool show = visible && asks_show;
    std::shared_ptr<BrowserWindow> session;
    {
        std::scoped_lock lock(mutex_);
        const auto found = browsers_.find(label);
        if (found != browsers_.end()) {
            Browser& browser = found->second;
            if (browser.ending) {
                browser.relaunch = visible;
                return;
            }
            if (gone || (!visible && !keeps_page_when_hidden(*window))) return end_browser(browser);
            session = browser.session;
            // Given to the browser below (when the window is still shown),
            // which owes it from then on.
            if (asks_show) browser.show_asked = false;
        }
    }
    if (!session) {
        if (visible) launch(label);
        return;
    }
    session->apply(wanted_of(*window), change == WindowChange::resized, change == WindowChange::moved);
    if (again) session->restate();
    if (change == WindowChange::focused && visible) session->raise();
    if (show) session->await_show();
}

void BridgeBackend::Impl::launch(const std::string& label) {
    Window* window = app_->window(label);
    // No window opens once the quit has begun: its browser would only be
    // closed again, and a start that follows would find it on its way out.
    if (!window || app_->quitting()) return;
    // Each window its own user data folder, so each its own browser.
    const auto& own_data = window->config().data_directory;
    const BrowserWindow::Wanted wanted = wanted_of(*window);
    ChromiumLaunch launch{.chromium = options_.chromium,
                          .user_data = (own_data.empty() ? options_.webview_data : own_data) / label,
                          .host_resolver_rules = host_resolver_rules(),
                          .address = blank_page(window->config().title),
                          .width = wanted.width,
                          .height = wanted.height,
                          .position = wanted.position,
                          .maximized = wanted.shown == BrowserWindow::Shown::maximized};
    // Chromium's arguments are for every local user to read: it opens blank,
    // and the page with its token is opened over the DevTools pipe.
    const std::expected<LaunchedChromium, std::string> launched = launch_chromium_window(launch);
    if (!launched) {
        spdlog::error("window {} could not be opened: {}", label, launched.error());
        // As if the user had closed it: shown again, it tries anew.
        asio::post(app_->loop(), [self = shared_from_this(), label] { self->page_gone(label); });
        return;
    }
    // What the window's last browser kept may not have reached its storage.
    app_->window_journals().offer_again(label);
    BrowserWindow::Wanted launched_as = wanted;
    if (launched_as.shown == BrowserWindow::Shown::minimized) launched_as.shown = BrowserWindow::Shown::normal;
    BrowserWindow::Listener listener{
        .page_gone =
            [bridge = weak_from_this(), label] {
                if (const auto self = bridge.lock()) self->page_gone(label);
            },
        .state_changed =
            [bridge = weak_from_this(), label](BrowserWindow::Shown shown) {
                if (const auto self = bridge.lock()) self->real_state_changed(label, shown);
            },
        .screen_seen =
            [bridge = weak_from_this(), label](BrowserWindow::Screen screen) {
                if (const auto self = bridge.lock()) self->screen_seen(label, screen);
            },
    };
    // A window whose page lives on when hidden keeps it when the user closes
    // it while it asks before it goes.
    if (keeps_page_when_hidden(*window))
        listener.close_asked = [bridge = weak_from_this(), label] {
            if (const auto self = bridge.lock()) self->close_asked(label);
        };
    auto session = std::make_shared<BrowserWindow>(
        app_->loop(), *launched, page_of(*window), launched_as,
        BrowserWindow::Timing{.state_poll = options_.window_state_poll, .state_settle = options_.window_state_settle},
        std::move(listener));
    {
        std::scoped_lock lock(mutex_);
        browsers_[label] = Browser{.session = session, .unplaced = !wanted.position};
    }
    session->start();
    session->apply(wanted, false, false);
    watch(label, launched->pid);
}

// A browser ended by a signal at once may not write what its pages stored
// last (Chromium's local storage, where the page keeps what it has not
// stored yet): it is asked to close as a user quits it, and only one that
// has not ended in time gets the signal.
void BridgeBackend::Impl::end_browser(Browser& browser) {
    browser.ending = true;
    browser.relaunch = false;
    browser.grace.reset();
    if (browser.closing) return;
    // One that can no longer hear it is on its way out already.
    const auto grace = browser.session->end() ? options_.browser_close_grace : std::chrono::milliseconds(0);
    browser.closing = std::make_unique<asio::steady_timer>(app_->loop(), grace);
    browser.closing->async_wait([bridge = weak_from_this(), pid = browser.session->pid()](auto ec) {
        const auto self = bridge.lock();
        if (ec || !self || self->stopped_) return;
        std::scoped_lock lock(self->mutex_);
        for (auto& [label, left] : self->browsers_) {
            if (left.session->pid() != pid) continue;
            // Signalled before its pipe closes, so that it ends by the
            // signal and not by the pipe's end, whichever it sees first.
            ::kill(pid, SIGTERM);
            left.session->close();
        }
    });
}

void BridgeBackend::Impl::await_end(const std::string& label, Browser& browser) {
    browser.ending = true;
    browser.relaunch = false;
    browser.grace = std::make_unique<asio::steady_timer>(app_->loop(), options_.page_gone_grace);
    browser.grace->async_wait([bridge = weak_from_this(), label, pid = browser.session->pid()](auto ec) {
        const auto self = bridge.lock();
        if (ec || !self || self->stopped_) return;
        std::scoped_lock lock(self->mutex_);
        const auto found = self->browsers_.find(label);
        if (found != self->browsers_.end() && found->second.session->pid() == pid && found->second.grace) {
            const bool relaunch = found->second.relaunch;
            self->end_browser(found->second);
            found->second.relaunch = relaunch;
        }
    });
}

void BridgeBackend::Impl::page_gone(const std::string& label) {
    // Its browser, ending by itself, is held to it: a window shown again
    // waits for that end. It is given time to send what its page sent as
    // it went before it is ended. A show the browser has not carried out
    // came after the page went (the back end had yet to hear of it): the
    // window opens anew once the browser has ended, and the page's end is
    // no close of the user's.
    Window* window = stopped_ ? nullptr : app_->window(label);
    const bool shown = window && !window->is_closed() && window->is_visible();
    bool reopens = false;
    {
        std::scoped_lock lock(mutex_);
        if (const auto found = browsers_.find(label); found != browsers_.end() && !found->second.ending) {
            reopens = shown && found->second.owes_show();
            await_end(label, found->second);
            found->second.relaunch = reopens;
        }
        opening_.erase(label);
        returning_.erase(label);
        // Events for the page that opens next are held, as for any window
        // shown while its browser ends.
        if (reopens) opening_.try_emplace(label);
    }
    end_streams(label);
    if (stopped_ || reopens) return;
    if (!window || window->is_closed()) return;
    // A close request, which the application may refuse: it then hides the
    // window, as the model of a page that is gone.
    window->request_close();
    if (!window->is_closed()) (void)window->hide();
}

// The window's model takes on what the user made of the real window; the
// real window is then where the model wants it, and is not given it again.
void BridgeBackend::Impl::real_state_changed(const std::string& label, BrowserWindow::Shown shown) {
    if (stopped_) return;
    Window* window = app_->window(label);
    if (!window || window->is_closed()) return;
    if (shown == BrowserWindow::Shown::minimized) {
        // A hidden window is a minimised one already.
        if (window->is_visible()) window->minimize();
        return;
    }
    (void)window->show();
    window->unminimize();
    if (shown == BrowserWindow::Shown::maximized)
        window->maximize();
    else
        window->unmaximize();
}

// As the close button of a window of the application's own: the
// application may keep the window, ask its page, or close it. A close the
// browser asked about before it carried out a later show is undone by
// that show.
void BridgeBackend::Impl::close_asked(const std::string& label) {
    if (stopped_) return;
    {
        std::scoped_lock lock(mutex_);
        const auto found = browsers_.find(label);
        if (found != browsers_.end() && found->second.owes_show()) return;
    }
    Window* window = app_->window(label);
    if (window && !window->is_closed()) window->request_close();
}

// A window that opened before the screen was known is placed now, unless
// the application has placed it meanwhile; the application hears that it
// moved (a place it wanted and could not give without a screen is its to
// give now).
void BridgeBackend::Impl::screen_seen(const std::string& label, BrowserWindow::Screen screen) {
    if (stopped_) return;
    Window* window = app_->window(label);
    std::shared_ptr<BrowserWindow> unplaced;
    {
        std::scoped_lock lock(mutex_);
        screen_ = screen;
        const auto found = browsers_.find(label);
        if (!window || found == browsers_.end() || !found->second.unplaced) return;
        found->second.unplaced = false;
        if (window->position()) return;
        unplaced = found->second.session;
    }
    unplaced->apply(wanted_of(*window), false, true);
    WindowEvent moved{WindowEventKind::moved, *window};
    app_->raise_window_event(moved);
}

std::expected<std::string, std::string> BridgeBackend::Impl::handover_address(const Window& window) {
    if (!handover_) return std::unexpected("the page server has not started");
    return handover_->write(window.label(), window.page_address());
}

std::optional<std::string> BridgeBackend::Impl::window_of_token(std::string_view token) {
    std::optional<std::string> label;
    {
        std::scoped_lock lock(mutex_);
        auto found = tokens_.find(std::string(token));
        if (found == tokens_.end()) return std::nullopt;
        label = found->second;
    }
    return label;
}

void BridgeBackend::Impl::stop() {
    if (stopped_.exchange(true)) return;
    {
        std::scoped_lock lock(loop_link_->mutex);
        loop_link_->loop = nullptr;
    }
    if (acceptor_) {
        boost::system::error_code ignored;
        acceptor_->close(ignored);
    }
    if (slot_freed_) slot_freed_->cancel();
    if (handover_) handover_->remove_all();
    // The browsers still there had the quit window to close; they end now.
    std::vector<pid_t> signalled;
    {
        std::scoped_lock lock(mutex_);
        for (auto& [label, browser] : browsers_) {
            browser.grace.reset();
            browser.closing.reset();
            ::kill(browser.session->pid(), SIGTERM);
            browser.session->close();
            signalled.push_back(browser.session->pid());
        }
    }
    // Each is reaped by its watcher as it ends.
    const auto give_up = std::chrono::steady_clock::now() + kSignalledBrowsersEnd;
    while (std::ranges::any_of(signalled, [](pid_t pid) { return ::kill(pid, 0) == 0; }) &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// On the loop. Every window's browser is asked to close, so that each
// writes what its page stored, within the quit window.
void BridgeBackend::Impl::quit_begins() {
    if (stopped_) return;
    std::scoped_lock lock(mutex_);
    for (auto& [label, browser] : browsers_) end_browser(browser);
}

// On the loop. Granted calls keep the loop running until their answers
// went out, and the windows' browsers until they have ended, within the
// quit window; calls that come meanwhile are refused. Once the window's
// work has passed, the calls still under way are cut short: what they would
// change from then on is refused (App::cut_short), so each either answers
// soon or never applies.
void BridgeBackend::Impl::finish_answers(std::function<void()> end) {
    quitting_ = true;
    // Callers waiting for a slot are answered now: no command starts any more.
    for (const auto& waiter : slot_waiters_) waiter->slot_given->cancel();
    if (!app_) return end();
    end_ = std::move(end);
    quit_wait_.emplace(app_->loop());
    settle_quit();
}

void BridgeBackend::Impl::settle_quit() {
    if (!end_) return;
    const auto now = std::chrono::steady_clock::now();
    const auto cut_at = app_->quit_cut_at().value_or(now);
    const auto ends_by = app_->quit_ends_by().value_or(now);
    // The browsers, asked to close as the quit began, are waited for as
    // long as one is given to close.
    const auto browsers_by = std::min(ends_by, app_->quit_started().value_or(now) + options_.browser_close_grace);
    bool browsers_left = false;
    if (now < browsers_by) {
        std::scoped_lock lock(mutex_);
        browsers_left = !browsers_.empty();
    }
    if ((calls_under_way_ == 0 && !browsers_left) || now >= ends_by) {
        quit_wait_->cancel();
        std::exchange(end_, nullptr)();
        return;
    }
    if (now >= cut_at) app_->cut_short();
    auto next = now < cut_at ? cut_at : ends_by;
    if (browsers_left) next = std::min({next, browsers_by, now + kBrowserEndPoll});
    quit_wait_->expires_at(next);
    quit_wait_->async_wait([bridge = weak_from_this()](const boost::system::error_code& ec) {
        const auto self = bridge.lock();
        if (!ec && self) self->settle_quit();
    });
}

void BridgeBackend::Impl::answer_settled() {
    --calls_under_way_;
    settle_quit();
}

std::string BridgeBackend::Impl::host_resolver_rules() const {
    return fmt::format("MAP {0} 127.0.0.1:{2}, MAP {1} 127.0.0.1:{2}", kPageHost, kIpcHost, port_);
}

// A Chromium that ends without the bridge asking was closed by the user
// (page_gone); one that ended while its window was asked to show again is
// started anew.
void BridgeBackend::Impl::watch(const std::string& label, pid_t pid) {
    // The watcher holds no share of the bridge: a browser may end after the
    // application has gone, and with it the loop the bridge's sockets and
    // timers belong to.
    std::thread([link = loop_link_, bridge = weak_from_this(), label, pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::scoped_lock running(link->mutex);
        if (!link->loop) return;
        asio::post(*link->loop, [bridge, label, pid] {
            const auto self = bridge.lock();
            if (!self) return;
            const auto ours = [&] {
                const auto found = self->browsers_.find(label);
                return found != self->browsers_.end() && found->second.session->pid() == pid ? found
                                                                                             : self->browsers_.end();
            };
            bool ending = false;
            {
                std::scoped_lock lock(self->mutex_);
                const auto found = ours();
                if (found == self->browsers_.end()) return;
                ending = found->second.ending;
            }
            // Its page went with it, unheard of until now.
            if (!ending) self->page_gone(label);
            Browser ended;
            {
                std::scoped_lock lock(self->mutex_);
                const auto found = ours();
                if (found == self->browsers_.end()) return;
                ended = std::move(found->second);
                self->browsers_.erase(found);
            }
            ended.session->close();
            if (self->stopped_) return;
            if (ended.relaunch) self->sync(label, WindowChange::shown);
        });
    }).detach();
}

BridgeBackend::BridgeBackend(BridgeOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}
BridgeBackend::~BridgeBackend() { impl_->stop(); }
std::expected<void, std::string> BridgeBackend::start(App& app) { return impl_->start(app); }
void BridgeBackend::attach(Window& window) { impl_->attach(window); }
void BridgeBackend::window_changed(Window& window, WindowChange change) { impl_->window_changed(window, change); }
Delivery BridgeBackend::deliver(const Window& window, std::string_view event, std::string_view payload) {
    return impl_->deliver(window, event, payload);
}
bool BridgeBackend::separate_page_storage() const { return impl_->separate_page_storage(); }
std::expected<void, std::string> BridgeBackend::accept(const Window& window, WindowChange change) {
    return impl_->accept(window, change);
}
std::expected<PhysicalPosition, std::string> BridgeBackend::outer_position(const Window& window) {
    return impl_->outer_position(window);
}
std::expected<std::optional<MonitorInfo>, std::string> BridgeBackend::current_monitor(const Window&) {
    return impl_->screen();
}
std::expected<std::optional<MonitorInfo>, std::string> BridgeBackend::primary_monitor(const Window&) {
    return impl_->screen();
}
void BridgeBackend::stop() { impl_->stop(); }
void BridgeBackend::quit_begins() { impl_->quit_begins(); }
void BridgeBackend::finish_answers(std::function<void()> end) { impl_->finish_answers(std::move(end)); }
unsigned short BridgeBackend::port() const { return impl_->port(); }
std::string BridgeBackend::host_resolver_rules() const { return impl_->host_resolver_rules(); }
bool BridgeBackend::opens_windows() const { return impl_->opens_windows(); }
std::expected<std::string, std::string> BridgeBackend::handover_address(const Window& window) {
    return impl_->handover_address(window);
}
std::uint64_t BridgeBackend::bytes_received() const { return impl_->bytes_received(); }
std::size_t BridgeBackend::open_connections() const { return impl_->open_connections(); }
std::size_t BridgeBackend::peak_connections() const { return impl_->peak_connections(); }
void BridgeBackend::cut_event_streams(const std::string& label) { impl_->cut_event_streams(label); }

std::unique_ptr<Backend> make_bridge_backend() { return std::make_unique<BridgeBackend>(); }

}  // namespace pavix::framework
