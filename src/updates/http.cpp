#include "updates/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace pavix::app {
namespace {

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
    std::uint64_t max_body = 0;
    bool too_large = false;
    std::string status_line;
    std::string body;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (bytes > transfer->max_body - transfer->body.size()) {
        transfer->too_large = true;
        return 0;  // anything but `bytes` ends the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Keeps the last status line: the final answer's, after redirects.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) transfer->status_line = std::string(line);
    return bytes;
}

// "HTTP/1.1 403 Forbidden\r\n" -> "Forbidden".
std::string reason_of(std::string_view status_line) {
    while (!status_line.empty() && (status_line.back() == '\n' || status_line.back() == '\r'))
        status_line.remove_suffix(1);
    const std::size_t code = status_line.find(' ');
    if (code == std::string_view::npos) return {};
    const std::size_t reason = status_line.find(' ', code + 1);
    if (reason == std::string_view::npos) return {};
    return std::string(status_line.substr(reason + 1));
}

}  // namespace

std::expected<HttpResponse, std::string> http_get(const HttpRequest& request, const HttpLimits& limits) {
    if (!curl_ready()) return std::unexpected(std::string("the HTTP client could not be set up"));
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(std::string("the HTTP client could not be set up"));
    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, fmt::format("Accept: {}", request.accept).c_str()));
    if (!headers) return std::unexpected(std::string("the HTTP client could not be set up"));

    Transfer transfer{.max_body = limits.max_body};
    char error[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.low_speed_bytes));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);

    const CURLcode done = curl_easy_perform(e);
    if (transfer.too_large) return std::unexpected(std::string(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)));
    if (done != CURLE_OK) {
        std::string text = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(done));
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return std::unexpected(std::move(text));
    }
    HttpResponse response;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    response.reason = reason_of(transfer.status_line);
    response.body = std::move(transfer.body);
    return response;
}

std::string update_user_agent(std::string_view version) { return fmt::format("zuvrak-pavix-updater/{}", version); }

}  // namespace pavix::app
