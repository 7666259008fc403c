#pragma once
// The link on Linux: a Unix stream socket in the user's runtime folder,
//   $XDG_RUNTIME_DIR/com.zuvrak.pavix.link.<uid>
// private to one user as the named pipe on Windows is. The host takes a
// server only when the socket's peer credentials name its own user.

#include <boost/asio/any_io_executor.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "browser_link/host/host.h"

namespace pavix::app {

// The link's socket name for this user, made the same way by both ends;
// nothing when `runtime_folder` is absent or empty, is not a folder, is not
// owned by this user (the effective uid) or is open to group or others, or
// when the name would not fit a socket address.
[[nodiscard]] std::optional<std::string> unix_link_name(const char* runtime_folder);

// Connects to the socket without waiting: a full listen queue is busy, every
// other failure unavailable. The connector's name comes from XDG_RUNTIME_DIR.
[[nodiscard]] std::unique_ptr<LinkConnector> unix_link_connector(const boost::asio::any_io_executor& executor);

// An owned socket descriptor.
class UnixSocket {
public:
    UnixSocket() = default;
    explicit UnixSocket(int fd) noexcept : fd_(fd) {}
    UnixSocket(UnixSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UnixSocket& operator=(UnixSocket&& other) noexcept;
    ~UnixSocket();
    [[nodiscard]] int fd() const noexcept { return fd_; }
    // Gives the descriptor away.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// The serving end, for tests (the application serves no link): a socket at
// `name` with mode 0600, listening with room for `backlog` waiting clients.
// `before_listen` runs between binding and listening: the credentials a
// client sees are those of that moment.
[[nodiscard]] std::expected<UnixSocket, std::string> listen_on_unix_link(const std::string& name, int backlog,
                                                                        const std::function<void()>& before_listen = {});

}  // namespace pavix::app
