// An export and a preview as the page sends them, through the loopback
// bridge (a raw body with base64 "x-" headers), checked by programs that
// know nothing of Pavix: cmp compares the file with what was sent and
// pdfinfo (poppler-utils) opens the PDF.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <future>
#include <regex>
#include <thread>

#include "app_fixture.h"
#include "export_files/base64.h"
#include "external_tool.h"
#include "pavix/framework/bridge.h"
#include "pavix/json/write.h"
#include "pavix/platform/sim/desktop.h"
#include "support/temp_folder.h"
#include "system/app_folder.h"

namespace pavix::app {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace fs = std::filesystem;
using library::testing::TempFolder;
using testing::run_tool;

// A one-page PDF with a correct cross-reference table.
std::string small_pdf() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << >> >>",
        "<< /Length 0 >>\nstream\n\nendstream",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const std::size_t offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return pdf;
}

class ExportBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (folder_ / "xdg-data").c_str(), 1);
        reset_app_folders_for_testing(PortableProbe{.installer_kind = "msi"});
        framework::Context context;
        context.config.identifier = "com.zuvrak.pavix";
        context.permissions = testing::all_to_main();
        framework::Builder builder;
        builder.backend(std::make_unique<framework::BridgeBackend>(framework::BridgeOptions{.open_windows = false}));
        builder.invoke_handler([](framework::Invoke call) { return dispatch_command(std::move(call)); });
        std::promise<void> ready;
        builder.setup([&ready](framework::App& app) -> std::expected<void, std::string> {
            app.create_window({.label = "main", .url = "index.html"});
            ready.set_value();
            return {};
        });
        app_ = std::move(*builder.build(std::move(context)));
        loop_ = std::thread([this] { app_->run(); });
        ready.get_future().wait();
        port_ = dynamic_cast<framework::BridgeBackend&>(app_->backend()).port();
    }

    void TearDown() override {
        app_->exit(0);
        loop_.join();
        app_.reset();
        reset_app_folders_for_testing();
    }

    // POSTs the bytes as the page's raw-body call does; answers status and body.
    std::pair<unsigned, std::string> post(std::string_view command, const std::string& bytes,
                                          const std::vector<std::pair<std::string, std::string>>& texts) {
        const std::string& address = app_->window("main")->page_address();
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), port_});
        http::request<http::string_body> request(http::verb::post, "/" + std::string(command), 11);
        request.set(http::field::host, "ipc.localhost");
        request.set(http::field::origin, "http://pavix.localhost");
        request.set("pavix-token", address.substr(address.find("#token=") + 7));
        request.set(http::field::content_type, "application/octet-stream");
        for (const auto& [name, text] : texts) request.set(name, encode_base64(text));
        request.body() = bytes;
        request.prepare_payload();
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        return {response.result_int(), response.body()};
    }

    TempFolder folder_;
    win32::sim::Desktop desktop_;
    std::unique_ptr<framework::App> app_;
    std::thread loop_;
    unsigned short port_ = 0;
};

TEST_F(ExportBridgeTest, AnExportArrivesWholeAndOpensInAPdfReader) {
    const std::string pdf = small_pdf();
    const fs::path target = folder_ / "Team guide \xC3\xA9.pdf";
    const auto [status, body] = post("export_write_file", pdf, {{"X-Path", target.string()}});
    EXPECT_EQ(status, 200u) << body;
    EXPECT_EQ(body, json::to_json_compact(json::Value(target.string())));

    library::testing::write_text(folder_ / "sent.bin", pdf);
    EXPECT_EQ(run_tool("cmp '" + (folder_ / "sent.bin").string() + "' '" + target.string() + "'").first, 0);
    const auto [info_status, info] = run_tool("pdfinfo '" + target.string() + "'");
    EXPECT_EQ(info_status, 0) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +1\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPage size: +595 x 842 pts"))) << info;
}

TEST_F(ExportBridgeTest, ThePreviewFileEqualsItsBody) {
    const std::string page = "<!DOCTYPE html>\n<html><body><h1>Walkthrough</h1></body></html>\n";
    const auto [status, body] = post("export_preview", page, {});
    EXPECT_EQ(status, 200u) << body;
    const fs::path preview = folder_ / "xdg-data" / "com.zuvrak.pavix" / "preview" / "Walkthrough preview.html";
    library::testing::write_text(folder_ / "sent.html", page);
    EXPECT_EQ(run_tool("cmp '" + (folder_ / "sent.html").string() + "' '" + preview.string() + "'").first, 0);
}

}  // namespace
}  // namespace pavix::app
