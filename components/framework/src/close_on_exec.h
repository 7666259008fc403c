#pragma once
// Every descriptor the back end opens is closed on exec from its first
// moment, so that no program it starts (a window's browser, from any
// thread) holds its sockets, connections or files. Asio opens and accepts
// sockets without the flag; these open and accept them with it.

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/basic_socket_acceptor.hpp>
#include <boost/asio/basic_stream_socket.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <utility>

namespace pavix::framework {

// Opens the acceptor's socket for `protocol`, closed on exec and not
// blocking (a caller gone between its arrival and its accept leaves nothing
// to wait for).
template <class Protocol>
boost::system::error_code open_close_on_exec(boost::asio::basic_socket_acceptor<Protocol>& acceptor,
                                             const Protocol& protocol) {
    const int fd = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol.protocol());
    if (fd < 0) return {errno, boost::system::system_category()};
    boost::system::error_code ec;
    acceptor.assign(protocol, fd, ec);
    if (ec) ::close(fd);
    return ec;
}

// Waits for the next caller and accepts it into `socket`, closed on exec;
// `done`(error code) is called once. The acceptor (opened with
// open_close_on_exec) and the socket must outlive the wait.
template <class Protocol, class Done>
void async_accept_close_on_exec(boost::asio::basic_socket_acceptor<Protocol>& acceptor,
                                boost::asio::basic_stream_socket<Protocol>& socket, Done done) {
    acceptor.async_wait(boost::asio::socket_base::wait_read,
                        [&acceptor, &socket, done = std::move(done)](boost::system::error_code ec) mutable {
                            if (ec) return done(ec);
                            const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
                            if (fd < 0) {
                                const int error = errno;
                                // The caller went before it was taken, or another took it.
                                if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED)
                                    return async_accept_close_on_exec(acceptor, socket, std::move(done));
                                return done(boost::system::error_code(error, boost::system::system_category()));
                            }
                            const Protocol protocol = acceptor.local_endpoint(ec).protocol();
                            if (!ec) socket.assign(protocol, fd, ec);
                            if (ec) ::close(fd);
                            done(ec);
                        });
}

}  // namespace pavix::framework
