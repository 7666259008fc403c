#include "browser_link/host/host.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <cstdio>
#include <exception>

#include "browser_link/host/blocking_stream.h"
#include "browser_link/host/standard_io.h"

namespace pavix::app {

namespace asio = boost::asio;

namespace {

asio::awaitable<std::unique_ptr<LinkConnection>> connect_link(LinkConnector& connector, const std::string& name,
                                                              HostSides& sides) {
    for (int attempt = 1;; ++attempt) {
        LinkAttempt tried = connector.connect(name);
        if (auto* connection = std::get_if<std::unique_ptr<LinkConnection>>(&tried)) co_return std::move(*connection);
        if (std::holds_alternative<LinkUnavailable>(tried)) co_return nullptr;
        co_await sides.wait(kLinkBusyWait);
        if (attempt == kLinkConnectAttempts) co_return nullptr;
    }
}

// Relays both ways until the first direction ends, then cancels every stream
// so that the other ends too, and returns once it has: nothing is left
// waiting on the streams.
asio::awaitable<void> relay_until_either_ends(LinkReader& input, LinkConnection& link, LinkWriter& output) {
    struct Race {
        explicit Race(const asio::any_io_executor& executor)
            : changed(executor, asio::steady_timer::time_point::max()) {}
        asio::steady_timer changed;  // cancelled whenever a direction ends
        int running = 2;
    };
    const auto executor = co_await asio::this_coro::executor;
    auto race = std::make_shared<Race>(executor);
    const auto ended = [race](std::exception_ptr, const LinkResult<void>&) {
        --race->running;
        race->changed.cancel();
    };
    asio::co_spawn(executor, relay_link_frames(input, link), ended);
    asio::co_spawn(executor, relay_link_frames(link, output), ended);

    boost::system::error_code ignored;
    if (race->running == 2) co_await race->changed.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    input.cancel();
    link.cancel();
    output.cancel();
    while (race->running > 0) co_await race->changed.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<void> wait_on_timer(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    boost::system::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

void write_to_standard_error(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

asio::awaitable<LinkResult<void>> relay_link_frames(LinkReader& reader, LinkWriter& writer) {
    for (;;) {
        auto frame = co_await read_link_frame(reader);
        if (!frame) co_return std::unexpected(std::move(frame).error());
        if (!*frame) co_return LinkResult<void>();
        auto written = co_await write_link_frame(writer, **frame);
        if (!written) co_return written;
    }
}

asio::awaitable<void> relay_browser_link(LinkConnector& connector, HostSides& sides) {
    std::unique_ptr<LinkConnection> link;
    if (const auto name = connector.link_name()) link = co_await connect_link(connector, *name, sides);
    // A link of that name made by another account is never spoken to.
    if (link && !link->server_is_same_user()) {
        sides.complain(kLinkForeignOwnerLine);
        link.reset();
    }
    if (!link) {
        (void)co_await write_link_frame(sides.output, link_bytes(kLinkUnavailableReply));
        co_return;
    }
    co_await relay_until_either_ends(sides.input, *link, sides.output);
}

int run_browser_link_host() {
    prepare_standard_io();
    std::optional<asio::io_context> runtime;
    try {
        runtime.emplace(1);
    } catch (...) {
        return 1;
    }
    try {
        const asio::any_io_executor executor = runtime->get_executor();
        // Declared after the runtime, so they go before it does.
        auto connector = system_link_connector(executor);
        BlockingLinkReader input(executor, read_standard_input);
        BlockingLinkWriter output(executor, write_standard_output);
        HostSides sides{input, output, write_to_standard_error, wait_on_timer};
        asio::co_spawn(executor, relay_browser_link(*connector, sides), [](std::exception_ptr) {});
        runtime->run();
    } catch (...) {
        // Every outcome of host mode ends the same way.
    }
    return 0;
}

}  // namespace pavix::app
