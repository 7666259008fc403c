// Serving and writing: the page's files, the command calls, and every
// answer written within the write deadline.

#include <spdlog/spdlog.h>

#include <boost/asio/post.hpp>

#include "bridge/bridge_impl.h"
#include "pavix/base/ascii.h"
#include "pavix/json/parse.h"

namespace pavix::framework {

using namespace bridge_detail;

namespace bridge_detail {

Response text_response(http::status status, std::string text) {
    Response response(status, 11);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.body() = std::move(text);
    return response;
}

void allow_page_origin(Response& response) {
    response.set(http::field::access_control_allow_origin, bsv(kPageOrigin));
    response.set(http::field::vary, "Origin");
}

// Where a command's answer arrives, from whatever thread gives it.
struct AnswerSlot {
    explicit AnswerSlot(asio::any_io_executor executor) : signal(std::move(executor)) {}
    std::optional<Answer> answer;
    asio::steady_timer signal;
};

asio::awaitable<std::expected<PageFiles::Bytes, std::string>> PageFiles::bytes(App& app, const EmbeddedAsset& asset) {
    auto& slot = entries_[asset.path];
    if (!slot) {
        slot = std::make_shared<Entry>(app.loop().get_executor());
        slot->ready.expires_at(asio::steady_timer::time_point::max());
        app.runtime().spawn([entry = slot, asset = &asset, loop = &app.loop()] {
            auto decompressed = AssetSet::decompress(*asset);
            std::expected<Bytes, std::string> result =
                decompressed
                    ? std::expected<Bytes, std::string>(std::make_shared<const std::string>(std::move(*decompressed)))
                    : std::unexpected(std::move(decompressed.error()));
            asio::post(*loop, [entry, result = std::move(result)]() mutable {
                entry->result = std::move(result);
                entry->ready.cancel();
            });
        });
    }
    const std::shared_ptr<Entry> entry = slot;
    while (!entry->result) co_await wait_on(entry->ready);
    co_return *entry->result;
}

}  // namespace bridge_detail

namespace {

// Writes as much of the answer as the socket takes once it takes any.
asio::awaitable<Transfer> write_some(tcp::socket& socket, Serializer& serializer) {
    return transfer_of([socket = &socket, serializer = &serializer](Completion done) {
        http::async_write_some(*socket, *serializer, std::move(done));
    });
}

// The bytes must outlive the wait.
asio::awaitable<Transfer> write_some(tcp::socket& socket, std::string_view bytes) {
    return transfer_of([socket = &socket, bytes](Completion done) {
        socket->async_write_some(asio::buffer(bytes.data(), bytes.size()), std::move(done));
    });
}

}  // namespace

// The page's files are served to the page alone (a request from another
// origin is refused), with GET and HEAD. The answer is the file's head; its
// bytes, decompressed once, follow it (PageFiles).
BridgeBackend::Impl::Admission BridgeBackend::Impl::serve_page(const Request& request, std::string_view origin) {
    Admission admission;
    if (!origin.empty() && origin != kPageOrigin) {
        admission.answer = text_response(http::status::forbidden, "The page is served only to itself.");
        return admission;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        admission.answer = text_response(http::status::method_not_allowed, "The page is read with GET.");
        return admission;
    }
    std::string path(path_of(sv(request.target())));
    if (path == "/") path = "/index.html";
    admission.page_file = app_->context().assets.find(path);
    if (!admission.page_file) {
        admission.answer = text_response(http::status::not_found, "There is no such file.");
        return admission;
    }
    Response response(http::status::ok, 11);
    response.set(http::field::content_type, bsv(mime_type_for(path)));
    response.set(http::field::cache_control, "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    response.set("Content-Security-Policy", app_->config().security.csp);
    if (origin == kPageOrigin) allow_page_origin(response);
    admission.answer = std::move(response);
    return admission;
}

asio::awaitable<BridgeBackend::Impl::Response> BridgeBackend::Impl::call_command(Request& request, std::string label,
                                                                                 std::string command) {
    Payload payload;
    const std::string_view content_type = sv(request[http::field::content_type]);
    if (content_type.starts_with("application/json")) {
        auto value = json::parse_json_value(request.body().empty() ? std::string_view("{}") : request.body());
        if (!value)
            co_return text_response(http::status::bad_request,
                                    "The call's arguments are not JSON: " + value.error().to_string());
        payload = JsonArgs{std::move(*value)};
    } else {
        RawBody raw{std::move(request.body()), {}};
        for (const auto& field : request) {
            std::string name = base::to_ascii_lower(sv(field.name_string()));
            if (name.starts_with("x-")) raw.headers[std::move(name)] = std::string(sv(field.value()));
        }
        payload = std::move(raw);
    }

    auto slot = std::make_shared<AnswerSlot>(app_->loop().get_executor());
    slot->signal.expires_at(asio::steady_timer::time_point::max());
    Responder responder([slot, loop = &app_->loop()](Answer answer) {
        asio::post(*loop, [slot, answer = std::move(answer)]() mutable {
            slot->answer = std::move(answer);
            slot->signal.cancel();
        });
    });
    app_->handle_invoke(Invoke{std::move(command), std::move(label), std::move(payload), std::move(responder), app_});
    while (!slot->answer) co_await wait_on(slot->signal);
    Answer& answer = *slot->answer;
    const http::status status = answer.kind == Answer::Kind::value         ? http::status::ok
                                : answer.kind == Answer::Kind::unavailable ? http::status::service_unavailable
                                                                           : http::status::bad_request;
    const bool text = answer.kind == Answer::Kind::error_text || answer.kind == Answer::Kind::unavailable;
    Response response(status, 11);
    response.set(http::field::content_type, text ? "text/plain; charset=utf-8" : "application/json");
    response.set(http::field::cache_control, "no-store");
    response.body() = std::move(answer.body);
    co_return response;
}

// Writes an answer, or gives up on the caller once it took none of it for
// the write timeout. The time counts from the last bytes it took, so an
// answer of any size reaches a caller that reads.
asio::awaitable<boost::system::error_code> BridgeBackend::Impl::write_answer(
    const std::shared_ptr<Connection>& connection, Response& response) {
    Serializer serializer(response);
    boost::system::error_code error;
    while (!error && !serializer.is_done()) {
        connection->expect_within(options_.write_timeout);
        error = (co_await write_some(connection->socket, serializer)).error;
        connection->done();
    }
    co_return error;
}

// The same for bytes that follow an answer's head.
asio::awaitable<boost::system::error_code> BridgeBackend::Impl::write_bytes(
    const std::shared_ptr<Connection>& connection, std::string_view bytes) {
    while (!bytes.empty()) {
        connection->expect_within(options_.write_timeout);
        const Transfer written = co_await write_some(connection->socket, bytes);
        connection->done();
        if (written.error) co_return written.error;
        bytes.remove_prefix(written.bytes);
    }
    co_return boost::system::error_code();
}

}  // namespace pavix::framework
