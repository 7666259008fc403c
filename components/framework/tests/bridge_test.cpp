#include "pavix/framework/bridge.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <future>
#include <thread>

#include "pavix/framework/app.h"
#include "pavix/framework/args.h"

namespace pavix::framework {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr std::string_view kPage = "<!doctype html><title>t</title>";
constexpr std::string_view kPolicy = "default-src 'self'";

std::vector<unsigned char> brotli(std::string_view text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

struct Reply {
    unsigned status = 0;
    std::string body;
    std::string allow_origin;
    std::string policy;
};

// A running App on the bridge, with the windows "main" and "recorder-bar".
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto root = std::filesystem::temp_directory_path() / ("pavix-bridge-" + std::to_string(::getpid()));
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        compressed_ = brotli(kPage);
        assets_[0] = {"/index.html", compressed_, kPage.size()};
        Context context;
        context.config.identifier = "com.zuvrak.test";
        context.config.security.csp = std::string(kPolicy);
        context.assets = AssetSet(assets_, {});
        context.permissions.grant("echo", "allow-echo", {"main"});
        context.permissions.grant("later", "allow-later", {"main"});
        context.permissions.grant("unbuilt", "allow-unbuilt", {"main"});
        context.permissions.grant(std::string(ops::kEventListen), "event:allow-listen", {"main", "recorder-bar"});
        Builder builder;
        builder.backend(std::make_unique<BridgeBackend>(BridgeOptions{.open_windows = false}));
        builder.invoke_handler([](Invoke call) {
            if (call.command == "echo") {
                auto text = arg<std::string>(call, "text");
                if (text)
                    call.responder.resolve(json::Value(*text));
                else
                    call.responder.reject_text(text.error());
                return true;
            }
            if (call.command == "later") {
                call.app->runtime().spawn([responder = call.responder] {
                    responder.reject(json::Object{{"code", "storage"}, {"message", "disk full"}});
                });
                return true;
            }
            return false;
        });
        std::promise<void> ready;
        builder.setup([&ready](App& app) -> std::expected<void, std::string> {
            for (const char* label : {"main", "recorder-bar"}) {
                WindowConfig config;
                config.label = label;
                config.url = std::string("index.html") + (std::string_view(label) == "main" ? "" : "?recorder-bar");
                app.create_window(config);
            }
            ready.set_value();
            return {};
        });
        app_ = std::move(*builder.build(std::move(context)));
        loop_ = std::thread([this] { app_->run(); });
        ready.get_future().wait();
        port_ = dynamic_cast<BridgeBackend&>(app_->backend()).port();
    }

    void TearDown() override {
        app_->exit(0);
        loop_.join();
        app_.reset();
    }

    std::string token(std::string_view label) {
        const std::string& address = app_->window(label)->page_address();
        return address.substr(address.find("#token=") + 7);
    }

    Reply request(http::verb verb, std::string target, std::string host, std::string origin, std::string token_value,
                  std::string body = {}, std::string content_type = "application/json") {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), port_});
        http::request<http::string_body> req(verb, target, 11);
        req.set(http::field::host, host);
        if (!origin.empty()) req.set(http::field::origin, origin);
        if (!token_value.empty()) req.set("pavix-token", token_value);
        if (!body.empty() || verb == http::verb::post) req.set(http::field::content_type, content_type);
        req.body() = body;
        req.prepare_payload();
        http::write(socket, req);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(socket, buffer, res);
        return {res.result_int(), res.body(), std::string(res[http::field::access_control_allow_origin]),
                std::string(res["Content-Security-Policy"])};
    }

    Reply call(std::string command, std::string body, std::string label = "main") {
        return request(http::verb::post, "/" + command, "ipc.localhost", "http://pavix.localhost", token(label), body);
    }

    std::array<EmbeddedAsset, 1> assets_;
    std::vector<unsigned char> compressed_;
    std::unique_ptr<App> app_;
    std::thread loop_;
    unsigned short port_ = 0;
};

TEST_F(BridgeTest, ServesThePageWithItsPolicyToEveryWindowAddress) {
    for (const char* target : {"/", "/index.html", "/index.html?recorder-bar", "/index.html?shortcut-popup"}) {
        SCOPED_TRACE(target);
        const Reply reply = request(http::verb::get, target, "pavix.localhost", "", "");
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.body, kPage);
        EXPECT_EQ(reply.policy, kPolicy);
    }
    EXPECT_EQ(request(http::verb::get, "/nothing.js", "pavix.localhost", "", "").status, 404u);
    EXPECT_EQ(app_->window("main")->page_address().rfind("http://pavix.localhost/index.html#token=", 0), 0u);
}

TEST_F(BridgeTest, AnswersCommandsWithValuesAndErrors) {
    Reply reply = call("echo", R"({"text":"hi"})");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, R"("hi")");
    EXPECT_EQ(reply.allow_origin, "http://pavix.localhost");
    reply = call("later", "{}");
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.body, R"({"code":"storage","message":"disk full"})");
    EXPECT_EQ(call("echo", "{}").body, "command echo missing required key text");
    EXPECT_EQ(call("unbuilt", "{}").body, "Command unbuilt not found");
    EXPECT_EQ(call("echo", R"({"text":"hi"})", "recorder-bar").body, "Command echo not allowed by ACL");
    EXPECT_EQ(call("plugin%3Aevent%7Clisten", "{}").body, "null");
}

TEST_F(BridgeTest, RefusesForeignHostsOriginsAndTokens) {
    const std::string main = token("main");
    struct Case {
        const char* what;
        std::string host, origin, token;
    };
    const Case cases[] = {
        {"no token", "ipc.localhost", "http://pavix.localhost", ""},
        {"unknown token", "ipc.localhost", "http://pavix.localhost", std::string(64, 'a')},
        {"foreign origin", "ipc.localhost", "http://evil.example", main},
        {"no origin", "ipc.localhost", "", main},
        {"foreign host", "evil.example", "http://pavix.localhost", main},
        {"loopback host", "127.0.0.1", "http://pavix.localhost", main},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = request(http::verb::post, "/echo", c.host, c.origin, c.token, R"({"text":"hi"})");
        EXPECT_EQ(reply.status, 403u);
        EXPECT_NE(reply.body, R"("hi")");
    }
    EXPECT_EQ(request(http::verb::get, "/", "pavix.localhost", "http://evil.example", "").status, 403u);
    EXPECT_EQ(request(http::verb::get, "/events", "ipc.localhost", "http://pavix.localhost", "").status, 403u);
    EXPECT_EQ(request(http::verb::get, "/events?token=" + main, "ipc.localhost", "http://evil.example", "").status,
              403u);
}

TEST_F(BridgeTest, AnswersCorsOnlyForThePageOrigin) {
    Reply reply = request(http::verb::options, "/echo", "ipc.localhost", "http://pavix.localhost", "");
    EXPECT_EQ(reply.status, 204u);
    EXPECT_EQ(reply.allow_origin, "http://pavix.localhost");
    reply = request(http::verb::options, "/echo", "ipc.localhost", "http://evil.example", "");
    EXPECT_EQ(reply.status, 403u);
    EXPECT_EQ(reply.allow_origin, "");
}

// Reads the event stream of one window until `count` events arrived.
std::vector<std::string> read_events(unsigned short port, const std::string& token, std::size_t count,
                                     std::promise<void>& open) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    const std::string head =
        "GET /events?token=" + token + " HTTP/1.1\r\nHost: ipc.localhost\r\nOrigin: http://pavix.localhost\r\n\r\n";
    asio::write(socket, asio::buffer(head));
    asio::streambuf buffer;
    asio::read_until(socket, buffer, ": open\n\n");
    buffer.consume(buffer.size());
    open.set_value();
    std::vector<std::string> events;
    while (events.size() < count) {
        asio::read_until(socket, buffer, "\n\n");
        std::string frame(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
        const auto end = frame.find("\n\n");
        buffer.consume(end + 2);
        if (frame.starts_with("event: ")) events.push_back(frame.substr(0, end));
    }
    return events;
}

TEST_F(BridgeTest, AnEventReachesOnlyTheWindowItIsSentTo) {
    std::promise<void> main_open, bar_open;
    auto main_events = std::async(std::launch::async, [&] { return read_events(port_, token("main"), 2, main_open); });
    auto bar_events =
        std::async(std::launch::async, [&] { return read_events(port_, token("recorder-bar"), 1, bar_open); });
    main_open.get_future().wait();
    bar_open.get_future().wait();
    app_->emit_to("recorder-bar", "recorder:heartbeat-request");
    app_->emit_to("main", "pavix://close-asked");
    app_->emit("recorder:state", R"({"state":"idle"})");
    EXPECT_EQ(main_events.get(), (std::vector<std::string>{"event: pavix://close-asked\ndata: null",
                                                           "event: recorder:state\ndata: {\"state\":\"idle\"}"}));
    EXPECT_EQ(bar_events.get(), std::vector<std::string>{"event: recorder:heartbeat-request\ndata: null"});
}

}  // namespace
}  // namespace pavix::framework
