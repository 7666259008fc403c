#include "pavix/framework/plugins/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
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
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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
// What the running instance answers a start that handed it its arguments:
// it took them, or it is quitting (the start is then to run in its place).
constexpr std::string_view kTaken = "taken";
constexpr std::string_view kQuitting = "quitting";
// How long a start looks for the running instance's socket (it may be
// starting itself), how long it waits for its answer (its event loop may
// be busy for a moment), and how long for a quitting one to end.
constexpr auto kFindPrimary = std::chrono::seconds(5);
constexpr auto kAnswerWait = std::chrono::seconds(10);
constexpr auto kQuitEndWait = std::chrono::seconds(30);
constexpr auto kLookAgain = std::chrono::milliseconds(100);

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

// What became of the arguments handed to the running instance.
enum class HandOver {
    nobody,    // nobody listens (yet, or any more)
    taken,     // it took them
    quitting,  // it is quitting and did not take them
    ended,     // it closed the connection without an answer: it may be ending
    busy,      // it did not answer in time, though it listens
};

// Sends the message to the running instance, its end marked by the end of
// what this side sends, and reads its answer.
HandOver hand_over(const std::string& path, const std::string& message) {
    sockaddr_un address;
    if (!fill_address(address, path)) return HandOver::nobody;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOver::nobody;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return HandOver::nobody;
    }
    bool sent = true;
    for (std::size_t done = 0; sent && done < message.size();) {
        const ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            sent = false;
        else
            done += static_cast<std::size_t>(n);
    }
    std::string answer;
    bool timed_out = false;
    if (sent && ::shutdown(fd, SHUT_WR) == 0) {
        const timeval limit{.tv_sec = std::chrono::seconds(kAnswerWait).count(), .tv_usec = 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char chunk[64];
        while (answer.size() < kQuitting.size()) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            timed_out = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            if (got <= 0) break;
            answer.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (answer == kTaken) return HandOver::taken;
    if (answer == kQuitting) return HandOver::quitting;
    return timed_out ? HandOver::busy : HandOver::ended;
}

// Takes the lock as soon as whoever holds it lets it go, within `limit`.
bool lock_within(int lock_fd, std::chrono::steady_clock::duration limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(kLookAgain);
    }
    return true;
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
    const OwnFolder own = own_folder_at(app.paths(), folder);
    if (auto made = make_own_folder(own); !made) return std::unexpected(made.error());
    ::chmod(folder.c_str(), 0700);
    socket_path_ = (folder / "single-instance.sock").string();

    const auto lock_file = folder / "single-instance.lock";
    lock_fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) return std::unexpected(unopened_file_text(own, lock_file, std::strerror(errno)));
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        if (auto primary = take_over(app); !primary) return primary;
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

// Another start holds the lock: the arguments are handed to it, and this
// start ends, unless it is quitting: this start then waits for its end and
// runs in its place. One that is starting itself may have yet to listen.
std::expected<void, std::string> SingleInstancePlugin::take_over(App& app) {
    const std::string message = hand_over_message(app.args());
    const auto give_up = std::chrono::steady_clock::now() + kFindPrimary;
    while (true) {
        const HandOver handed = hand_over(socket_path_, message);
        if (handed == HandOver::quitting || handed == HandOver::ended) {
            if (lock_within(lock_fd_, kQuitEndWait)) return {};
            // One that said it quits and has not ended cannot take a start.
            if (handed == HandOver::quitting) {
                ::close(lock_fd_);
                lock_fd_ = -1;
                return std::unexpected(fmt::format(
                    "the Pavix that is running has been quitting for {} s and has not ended. Start Pavix again "
                    "once it has (it holds {})",
                    std::chrono::seconds(kQuitEndWait).count(),
                    (app.paths().local_data / "single-instance.lock").string()));
            }
            break;
        }
        if (handed != HandOver::nobody) break;
        // Nobody listens: the holder is starting, or has just ended.
        if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return {};
        if (std::chrono::steady_clock::now() >= give_up) break;
        std::this_thread::sleep_for(kLookAgain);
    }
    ::close(lock_fd_);
    lock_fd_ = -1;
    exit_(0);
    return std::unexpected("another instance is running");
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
                        // A quitting instance takes no start: the start runs
                        // once it has ended.
                        const bool quitting = app.quitting();
                        if (!quitting) {
                            std::vector<std::string> args;
                            if (const auto* list = (*message)["args"].as_array())
                                for (const auto& item : *list)
                                    if (const auto* s = item.as_string()) args.push_back(*s);
                            std::string cwd((*message)["cwd"].as_str().value_or(""));
                            if (callback_) callback_(app, std::move(args), std::move(cwd));
                        }
                        const std::string_view answer = quitting ? kQuitting : kTaken;
                        asio::async_write(*peer_socket, asio::buffer(answer.data(), answer.size()),
                                          [peer_socket](boost::system::error_code, std::size_t) {});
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
