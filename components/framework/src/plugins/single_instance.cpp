#include "pavix/framework/plugins/single_instance.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/streambuf.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "close_on_exec.h"
#include "pavix/framework/app.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"

namespace pavix::framework {
namespace {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

constexpr std::size_t kMessageLimit = 1 << 20;

std::string current_folder() {
    std::error_code ec;
    auto folder = std::filesystem::current_path(ec);
    return ec ? std::string() : folder.string();
}

std::string hand_over_message(std::span<const std::string> args) {
    json::Array list;
    for (const auto& arg : args) list.emplace_back(arg);
    return json::to_json_compact(json::Object{{"args", std::move(list)}, {"cwd", current_folder()}});
}

bool fill_address(sockaddr_un& address, const std::string& path) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    return true;
}

// Sends the message to the running instance; answers false when nobody listens.
bool send_to_primary(const std::string& path, const std::string& message) {
    sockaddr_un address;
    if (!fill_address(address, path)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    for (std::size_t done = 0; sent && done < message.size();) {
        const ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            sent = false;
        else
            done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return sent;
}

}  // namespace

struct SingleInstancePlugin::Acceptor {
    explicit Acceptor(asio::io_context& loop) : acceptor(loop) {}
    local::acceptor acceptor;
};

SingleInstancePlugin::SingleInstancePlugin(Callback callback, Exit exit)
    : callback_(std::move(callback)), exit_(exit ? std::move(exit) : Exit([](int code) { std::exit(code); })) {}

SingleInstancePlugin::~SingleInstancePlugin() {
    if (acceptor_) {
        boost::system::error_code ignored;
        acceptor_->acceptor.close(ignored);
    }
    if (listen_fd_ >= 0) ::unlink(socket_path_.c_str());
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::expected<void, std::string> SingleInstancePlugin::initialize(App& app) {
    const auto folder = app.paths().local_data;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("the local data folder could not be made: " + ec.message());
    ::chmod(folder.c_str(), 0700);
    socket_path_ = (folder / "single-instance.sock").string();

    lock_fd_ = ::open((folder / "single-instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) return std::unexpected("the single-instance lock could not be opened");
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        // Another start holds the lock: hand over and end. It may be starting
        // itself, so give its socket a moment to appear.
        const std::string message = hand_over_message(app.args());
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (send_to_primary(socket_path_, message)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::close(lock_fd_);
        lock_fd_ = -1;
        exit_(0);
        return std::unexpected("another instance is running");
    }

    sockaddr_un address;
    if (!fill_address(address, socket_path_)) {
        spdlog::warn("single instance is off: the local data folder's path is too long for a socket");
        return {};
    }
    ::unlink(socket_path_.c_str());  // left by an instance that crashed; we hold the lock
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const mode_t old_mask = ::umask(0177);
    const bool bound =
        listen_fd_ >= 0 && ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old_mask);
    if (!bound || ::listen(listen_fd_, 8) != 0) {
        if (listen_fd_ >= 0) ::close(listen_fd_);
        listen_fd_ = -1;
        return std::unexpected("the single-instance socket could not be opened");
    }
    acceptor_ = std::make_shared<Acceptor>(app.loop());
    acceptor_->acceptor.assign(local(), listen_fd_);
    accept_next(app);
    return {};
}

void SingleInstancePlugin::accept_next(App& app) {
    auto peer_socket = std::make_shared<local::socket>(app.loop());
    async_accept_close_on_exec(
        acceptor_->acceptor, *peer_socket,
        [this, &app, acceptor = acceptor_, peer_socket](boost::system::error_code ec) {
            if (ec) return;  // closed at exit
            ucred peer{};
            socklen_t size = sizeof peer;
            const bool same_user =
                ::getsockopt(peer_socket->native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
                peer.uid == ::geteuid();
            if (same_user) {
                auto buffer = std::make_shared<asio::streambuf>(kMessageLimit);
                asio::async_read(
                    *peer_socket, *buffer, [this, &app, buffer, peer_socket](boost::system::error_code, std::size_t) {
                        const std::string text(asio::buffers_begin(buffer->data()), asio::buffers_end(buffer->data()));
                        auto message = json::parse_json_value(text);
                        if (!message) return;
                        std::vector<std::string> args;
                        if (const auto* list = (*message)["args"].as_array())
                            for (const auto& item : *list)
                                if (const auto* s = item.as_string()) args.push_back(*s);
                        std::string cwd((*message)["cwd"].as_str().value_or(""));
                        if (callback_) callback_(app, std::move(args), std::move(cwd));
                    });
            }
            accept_next(app);
        });
}

void SingleInstancePlugin::on_exit(App&) {
    if (acceptor_) {
        boost::system::error_code ignored;
        acceptor_->acceptor.close(ignored);
    }
}

}  // namespace pavix::framework
