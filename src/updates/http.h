#pragma once
// The update service's HTTP client (libcurl): one GET, the whole answer in
// memory. Besides Host it sends only Accept and User-Agent; it follows
// redirects (HTTP and HTTPS only), uses the system's proxy settings and
// certificate store, speaks HTTP/1.1 so that the status line keeps its reason
// phrase, and is bounded by HttpLimits, so that a stalled server or an
// endless body ends in a failure rather than a wait or an exhausted memory.
//
//     auto answer = http_get({.url = url, .accept = "application/json",
//                             .user_agent = update_user_agent("1.0.2")}, limits);
//     if (!answer) ...answer.error() is the client's text ("Operation too slow. ...")
//     else if (answer->status == 200) ...answer->body
//
// Blocking: call it from a task of the asynchronous runtime.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace pavix::app {

struct HttpLimits {
    std::chrono::milliseconds connect_timeout{30'000};
    // A transfer slower than this many bytes a second for `low_speed_time`
    // fails, waiting for the server's answer included.
    std::uint32_t low_speed_bytes = 1024;
    std::chrono::seconds low_speed_time{60};
    // A body (announced or received) larger than this fails.
    std::uint64_t max_body = 512ull * 1024 * 1024;
};

struct HttpRequest {
    std::string url;
    std::string accept;
    std::string user_agent;
};

struct HttpResponse {
    long status = 0;
    std::string reason;  // the final status line's reason phrase, as sent
    std::string body;
};

// Answers any status the server sends; fails only when no answer arrived
// whole, with the client's own text.
[[nodiscard]] std::expected<HttpResponse, std::string> http_get(const HttpRequest& request, const HttpLimits& limits);

// "zuvrak-pavix-updater/{version}".
[[nodiscard]] std::string update_user_agent(std::string_view version);

}  // namespace pavix::app
