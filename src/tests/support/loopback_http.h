#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients: each
// target answers what the test put down for it (404 Not Found otherwise),
// every request is recorded with its headers in the order they came, and a
// target may also never answer or send an endless body. Destroying the
// server closes every connection and joins its threads.
//
//     LoopbackHttpServer server;
//     server.on("/update/release.json", {.status = 200, .body = R"({"version":"1.0.3"})"});
//     server.on("/stall", {.mode = LoopbackHttpServer::Mode::never_answer});
//     ... server.url("/update/release.json") ...
//     server.requests().front().headers
//
// Plain blocking sockets, a thread per connection: the clients under test
// send small requests, and this keeps the HTTP library's templates out of
// the test build.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pavix::app::testing {

class LoopbackHttpServer {
public:
    enum class Mode {
        answer,        // status, reason, headers and body
        never_answer,  // reads the request and then waits for the client to give up
        endless,       // a 200 answer whose body never ends
    };
    struct Reply {
        unsigned status = 200;
        std::string reason;  // empty: the status's usual phrase
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        Mode mode = Mode::answer;
    };
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    LoopbackHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            ::pipe2(stop_, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("loopback HTTP server: ") + std::strerror(errno));
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { accept_loop(); });
    }

    ~LoopbackHttpServer() {
        stopping_ = true;
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
        std::vector<std::thread> sessions;
        {
            std::scoped_lock lock(mutex_);
            for (int socket : sockets_) ::shutdown(socket, SHUT_RDWR);
            sessions = std::move(sessions_);
        }
        for (auto& session : sessions) session.join();
        for (int socket : sockets_) ::close(socket);
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void on(std::string target, Reply reply) {
        std::scoped_lock lock(mutex_);
        replies_[std::move(target)] = std::move(reply);
    }

    [[nodiscard]] std::string url(std::string_view target) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
    }

    [[nodiscard]] std::vector<Request> requests() const {
        std::scoped_lock lock(mutex_);
        return requests_;
    }

private:
    static std::string_view reason_of(unsigned status) {
        switch (status) {
            case 200: return "OK";
            case 204: return "No Content";
            case 206: return "Partial Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 304: return "Not Modified";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 416: return "Range Not Satisfiable";
            case 500: return "Internal Server Error";
            case 502: return "Bad Gateway";
            case 503: return "Service Unavailable";
            default: return "<unknown-status>";
        }
    }

    static bool same_text(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }

    static bool send_all(int socket, std::string_view data) {
        while (!data.empty()) {
            const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    void accept_loop() {
        while (!stopping_) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) continue;
            std::scoped_lock lock(mutex_);
            sockets_.push_back(socket);
            sessions_.emplace_back([this, socket] { session(socket); });
        }
    }

    // Reads one request (head and a Content-Length body) from `buffer` and
    // the socket; nothing when the connection ends first.
    static std::optional<std::pair<Request, bool>> read_request(int socket, std::string& buffer) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            char chunk[4096];
            const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
            if (got <= 0) return std::nullopt;
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        const std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        Request request;
        std::size_t line_end = head.find("\r\n");
        const std::string_view first = std::string_view(head).substr(0, line_end);
        const std::size_t space1 = first.find(' ');
        const std::size_t space2 = first.rfind(' ');
        request.method = first.substr(0, space1);
        request.target = first.substr(space1 + 1, space2 - space1 - 1);
        const bool http10 = first.substr(space2 + 1) == "HTTP/1.0";
        bool keep_alive = !http10;
        std::size_t length = 0;
        while (line_end != std::string::npos) {
            const std::size_t start = line_end + 2;
            line_end = head.find("\r\n", start);
            std::string_view line = std::string_view(head).substr(start, line_end == std::string::npos ? std::string::npos
                                                                                                       : line_end - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            const std::string_view name = line.substr(0, colon);
            if (same_text(name, "content-length")) std::from_chars(value.data(), value.data() + value.size(), length);
            if (same_text(name, "connection"))
                keep_alive = http10 ? same_text(value, "keep-alive") : !same_text(value, "close");
            request.headers.emplace_back(std::string(name), std::string(value));
        }
        while (buffer.size() < length) {
            char chunk[4096];
            const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
            if (got <= 0) return std::nullopt;
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        buffer.erase(0, length);
        return std::pair{std::move(request), keep_alive};
    }

    void session(int socket) {
        serve(socket);
        // The client sees the end of the connection; the server closes the
        // socket when it goes.
        ::shutdown(socket, SHUT_RDWR);
    }

    void serve(int socket) {
        std::string buffer;
        while (!stopping_) {
            auto read = read_request(socket, buffer);
            if (!read) return;
            auto& [request, keep_alive] = *read;
            Reply reply{.status = 404, .reason = "Not Found"};
            {
                std::scoped_lock lock(mutex_);
                requests_.push_back(request);
                if (auto found = replies_.find(request.target); found != replies_.end()) reply = found->second;
            }
            if (reply.mode == Mode::never_answer) {
                // Waits until the client closes the connection (or the server goes).
                char chunk[4096];
                while (::recv(socket, chunk, sizeof chunk, 0) > 0) {
                }
                return;
            }
            if (reply.mode == Mode::endless) {
                if (!send_all(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
                const std::string chunk(64 * 1024, 'x');
                while (!stopping_ && send_all(socket, chunk)) {
                }
                return;
            }
            std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                               (reply.reason.empty() ? std::string(reason_of(reply.status)) : reply.reason) + "\r\n";
            for (const auto& [name, value] : reply.headers)
                if (!same_text(name, "content-length") && !same_text(name, "connection"))
                    head += name + ": " + value + "\r\n";
            if (reply.status >= 200 && reply.status != 204 && reply.status != 304)
                head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
            if (!keep_alive) head += "Connection: close\r\n";
            head += "\r\n";
            if (!send_all(socket, head + reply.body) || !keep_alive) return;
        }
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> sessions_;
    std::map<std::string, Reply, std::less<>> replies_;
    std::vector<Request> requests_;
};

}  // namespace pavix::app::testing
