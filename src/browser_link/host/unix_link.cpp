#include "browser_link/host/unix_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/local/stream_protocol.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pavix::app {

namespace asio = boost::asio;

namespace {

using LocalSocket = asio::local::stream_protocol::socket;

std::optional<sockaddr_un> socket_address(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path) return std::nullopt;
    name.copy(address.sun_path, name.size());
    return address;
}

class UnixLinkConnection final : public AsioLinkStream<LocalSocket, LinkConnection> {
public:
    using AsioLinkStream::AsioLinkStream;

    bool server_is_same_user() override {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(stream().native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
        return size == sizeof peer && peer.uid == ::geteuid();
    }
};

class UnixLinkConnector final : public LinkConnector {
public:
    explicit UnixLinkConnector(asio::any_io_executor executor) : executor_(std::move(executor)) {}

    std::optional<std::string> link_name() override { return unix_link_name(std::getenv("XDG_RUNTIME_DIR")); }

    LinkAttempt connect(const std::string& name) override {
        const auto address = socket_address(name);
        if (!address) return LinkUnavailable{};
        UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (socket.fd() < 0) return LinkUnavailable{};
        if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
            // A Unix socket whose listen queue is full refuses a client that
            // will not wait with EAGAIN.
            if (errno == EAGAIN) return LinkBusy{};
            return LinkUnavailable{};
        }
        boost::system::error_code error;
        LocalSocket stream(executor_);
        stream.assign(asio::local::stream_protocol(), socket.fd(), error);
        if (error) return LinkUnavailable{};
        (void)socket.release();
        return std::make_unique<UnixLinkConnection>(std::move(stream));
    }

private:
    asio::any_io_executor executor_;
};

}  // namespace

std::optional<std::string> unix_link_name(const char* runtime_folder) {
    if (!runtime_folder || !*runtime_folder) return std::nullopt;
    struct stat folder{};
    if (::stat(runtime_folder, &folder) != 0 || !S_ISDIR(folder.st_mode)) return std::nullopt;
    const uid_t user = ::geteuid();
    if (folder.st_uid != user || (folder.st_mode & 077) != 0) return std::nullopt;
    std::string name = std::string(runtime_folder) + "/com.zuvrak.pavix.link." + std::to_string(user);
    if (!socket_address(name)) return std::nullopt;
    return name;
}

std::unique_ptr<LinkConnector> unix_link_connector(const asio::any_io_executor& executor) {
    return std::make_unique<UnixLinkConnector>(executor);
}

std::unique_ptr<LinkConnector> system_link_connector(const asio::any_io_executor& executor) {
    return unix_link_connector(executor);
}

UnixSocket& UnixSocket::operator=(UnixSocket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UnixSocket::~UnixSocket() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<UnixSocket, std::string> listen_on_unix_link(const std::string& name, int backlog,
                                                          const std::function<void()>& before_listen) {
    const auto address = socket_address(name);
    if (!address) return std::unexpected("the link's name does not fit a socket address");
    UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
    ::unlink(name.c_str());
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return std::unexpected(std::string("bind: ") + std::strerror(errno));
    // The folder is the user's own (0700) already; the socket says so too.
    if (::chmod(name.c_str(), 0600) != 0) return std::unexpected(std::string("chmod: ") + std::strerror(errno));
    if (before_listen) before_listen();
    if (::listen(socket.fd(), backlog) != 0) return std::unexpected(std::string("listen: ") + std::strerror(errno));
    return socket;
}

}  // namespace pavix::app
