#include "bridge/bridge_backend.h"

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <cstdlib>
#include <thread>

#include "bridge/bridge_impl.h"
#include "bridge/chromium_window.h"

namespace pavix::framework {

using namespace bridge_detail;

namespace {

// Callers beyond the connection cap wait here for a slot. The kernel takes at
// most net.core.somaxconn (4096 by default since Linux 5.4); a caller beyond
// even that is not refused: its handshake is retried by its own TCP stack.
constexpr int kListenBacklog = 4096;

std::string random_token() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool display_present() {
    if (const char* headless = std::getenv("PAVIX_HEADLESS"); headless && *headless) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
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
    handover_.emplace(app.paths().local_data / "handover");
    boost::system::error_code ec;
    acceptor_.emplace(app.loop());
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_->open(endpoint.protocol(), ec);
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

void BridgeBackend::Impl::window_changed(Window& window, WindowChange change) {
    if (!open_windows_) return;
    const std::string label = window.label();
    if (change == WindowChange::shown) {
        const auto& own_data = window.config().data_directory;
        ChromiumLaunch launch{options_.chromium,
                              own_data.empty() ? options_.webview_data : own_data,
                              host_resolver_rules(),
                              window.page_address(),
                              static_cast<int>(window.size().width),
                              static_cast<int>(window.size().height)};
        asio::post(app_->loop(), [self = shared_from_this(), label, launch]() mutable {
            std::scoped_lock lock(self->mutex_);
            if (self->processes_.contains(label)) return;
            // Chromium's arguments are for every local user to read: it is
            // given the address of a page file that hands the page address
            // on. The file stays until the page has used its token: a
            // Chromium already running with the same user data may be the one
            // that opens it, once the process started here has ended.
            auto handover = self->handover_->write(label, launch.address);
            if (!handover) {
                spdlog::error("window {} could not be opened: {}", label, handover.error());
                return;
            }
            launch.address = std::move(*handover);
            const pid_t pid = launch_chromium_window(launch);
            if (pid > 0)
                self->watch(label, pid);
            else
                self->handover_->remove(label);
        });
    } else if (change == WindowChange::hidden || change == WindowChange::destroyed) {
        std::scoped_lock lock(mutex_);
        if (auto found = processes_.find(label); found != processes_.end()) {
            closing_.insert(found->second);
            ::kill(found->second, SIGTERM);
        }
    }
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
    handover_->remove(*label);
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
    std::scoped_lock lock(mutex_);
    for (auto& [label, pid] : processes_) {
        closing_.insert(pid);
        ::kill(pid, SIGTERM);
    }
}

std::string BridgeBackend::Impl::host_resolver_rules() const {
    return fmt::format("MAP {0} 127.0.0.1:{2}, MAP {1} 127.0.0.1:{2}", kPageHost, kIpcHost, port_);
}

// A Chromium window that goes away by itself was closed by the user: ask
// the window to close, which the application may refuse (and hide).
void BridgeBackend::Impl::watch(const std::string& label, pid_t pid) {
    processes_[label] = pid;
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
std::expected<std::string, std::string> BridgeBackend::handover_address(const Window& window) {
    return impl_->handover_address(window);
}
std::uint64_t BridgeBackend::bytes_received() const { return impl_->bytes_received(); }
std::size_t BridgeBackend::open_connections() const { return impl_->open_connections(); }
std::size_t BridgeBackend::peak_connections() const { return impl_->peak_connections(); }

std::unique_ptr<Backend> make_bridge_backend() { return std::make_unique<BridgeBackend>(); }

}  // namespace pavix::framework
