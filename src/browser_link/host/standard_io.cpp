#include "browser_link/host/standard_io.h"

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>

#include <csignal>
#endif

namespace pavix::app {

namespace {

LinkError system_error(int code) { return {LinkErrorKind::other, std::strerror(code)}; }

#ifdef _WIN32
// The CRT's calls take an unsigned int count; a frame never comes near that.
int read_fd(int fd, void* into, std::size_t size) { return ::_read(fd, into, static_cast<unsigned>(size)); }
int write_fd(int fd, const void* bytes, std::size_t size) {
    return ::_write(fd, bytes, static_cast<unsigned>(size));
}
#else
ssize_t read_fd(int fd, void* into, std::size_t size) { return ::read(fd, into, size); }
ssize_t write_fd(int fd, const void* bytes, std::size_t size) { return ::write(fd, bytes, size); }
#endif

}  // namespace

void prepare_standard_io() {
#ifdef _WIN32
    (void)::_setmode(0, _O_BINARY);
    (void)::_setmode(1, _O_BINARY);
#else
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

LinkResult<std::size_t> read_standard_input(std::span<std::uint8_t> into) {
    for (;;) {
        const auto got = read_fd(0, into.data(), into.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(system_error(errno));
    }
}

LinkResult<std::size_t> write_standard_output(std::span<std::uint8_t> bytes) {
    for (;;) {
        const auto wrote = write_fd(1, bytes.data(), bytes.size());
        if (wrote >= 0) return static_cast<std::size_t>(wrote);
        if (errno != EINTR) return std::unexpected(system_error(errno));
    }
}

}  // namespace pavix::app
