#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients: each
// target answers what the test put down for it (404 Not Found otherwise),
// every request is recorded with its headers in the order they came, and a
// target may also never answer or send an endless body. Destroying the
// server closes every connection and joins its thread.
//
//     LoopbackHttpServer server;
//     server.on("/update/release.json", {.status = 200, .body = R"({"version":"1.0.3"})"});
//     server.on("/stall", {.mode = LoopbackHttpServer::Mode::never_answer});
//     ... server.url("/update/release.json") ...
//     server.requests().front().headers

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pavix::app::testing {

// g++ 12 takes the coroutine frame's own operator delete for a mismatch
// (GCC bug 109224).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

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

    LoopbackHttpServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
        boost::asio::co_spawn(io_, accept_loop(), boost::asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }

    ~LoopbackHttpServer() {
        io_.stop();
        thread_.join();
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
    using tcp = boost::asio::ip::tcp;
    static std::string text(boost::beast::string_view view) { return {view.data(), view.size()}; }

    boost::asio::awaitable<void> accept_loop() {
        while (true) {
            boost::system::error_code ec;
            tcp::socket socket =
                co_await acceptor_.async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (ec) co_return;
            boost::asio::co_spawn(io_, session(std::move(socket)), boost::asio::detached);
        }
    }

    boost::asio::awaitable<void> session(tcp::socket socket) {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        while (true) {
            http::request<http::string_body> request;
            boost::system::error_code ec;
            co_await http::async_read(socket, buffer, request,
                                      boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (ec) co_return;
            Reply reply{.status = 404, .reason = "Not Found"};
            {
                std::scoped_lock lock(mutex_);
                Request seen{.method = text(request.method_string()), .target = text(request.target())};
                for (const auto& field : request)
                    seen.headers.emplace_back(text(field.name_string()), text(field.value()));
                requests_.push_back(std::move(seen));
                if (auto found = replies_.find(text(request.target())); found != replies_.end()) reply = found->second;
            }
            if (reply.mode == Mode::never_answer) {
                // Waits until the client closes the connection (or the server goes).
                co_await http::async_read(socket, buffer, request,
                                          boost::asio::redirect_error(boost::asio::use_awaitable, ec));
                co_return;
            }
            if (reply.mode == Mode::endless) {
                const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
                co_await boost::asio::async_write(socket, boost::asio::buffer(head),
                                                  boost::asio::redirect_error(boost::asio::use_awaitable, ec));
                const std::string chunk(64 * 1024, 'x');
                while (!ec)
                    co_await boost::asio::async_write(socket, boost::asio::buffer(chunk),
                                                      boost::asio::redirect_error(boost::asio::use_awaitable, ec));
                co_return;
            }
            http::response<http::string_body> response(static_cast<http::status>(reply.status), request.version());
            if (!reply.reason.empty()) response.reason(reply.reason);
            for (const auto& [name, value] : reply.headers) response.set(name, value);
            response.body() = reply.body;
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
            co_await http::async_write(socket, response, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (ec || !response.keep_alive()) co_return;
        }
    }

    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply, std::less<>> replies_;
    std::vector<Request> requests_;
};

#pragma GCC diagnostic pop

}  // namespace pavix::app::testing
