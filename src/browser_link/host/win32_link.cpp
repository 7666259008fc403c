// The link's connector on Windows: the named pipe opened through the facade
// and driven by the runtime's I/O driver as an overlapped stream handle.

// clang-format off
// The facade's declarations come before any Windows header (Asio's included),
// which define many of the same names as macros.
#include "browser_link/host/link_pipe.h"
#include "pavix/base/utf.h"
#include "pavix/capture-win32/com.h"
#include "pavix/platform/win32/processes.h"

#include "browser_link/host/host.h"
#include <boost/asio/windows/stream_handle.hpp>
// clang-format on

#include <cstdint>

namespace pavix::app {

namespace asio = boost::asio;

namespace {

using PipeStream = asio::windows::stream_handle;

win32::HANDLE facade_handle(PipeStream::native_handle_type handle) {
    return win32::HANDLE{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle))};
}

PipeStream::native_handle_type native_handle(win32::HANDLE handle) {
    return reinterpret_cast<PipeStream::native_handle_type>(static_cast<std::uintptr_t>(handle.value));
}

class PipeLinkConnection final : public AsioLinkStream<PipeStream, LinkConnection> {
public:
    using AsioLinkStream::AsioLinkStream;

    bool server_is_same_user() override {
        return capture_win32::pipe_server_is_same_user(facade_handle(stream().native_handle()));
    }
};

class PipeLinkConnector final : public LinkConnector {
public:
    explicit PipeLinkConnector(asio::any_io_executor executor) : executor_(std::move(executor)) {}

    std::optional<std::string> link_name() override {
        const auto name = link_pipe_name();
        if (!name) return std::nullopt;
        return base::utf16_to_utf8_lossy(*name);
    }

    LinkAttempt connect(const std::string& name) override {
        const auto pipe = open_link_pipe(base::utf8_to_utf16(name));
        if (!pipe) {
            if (pipe.error() == PipeOpenFailure::busy) return LinkBusy{};
            return LinkUnavailable{};
        }
        boost::system::error_code error;
        PipeStream stream(executor_);
        stream.assign(native_handle(*pipe), error);
        if (error) {
            (void)win32::CloseHandle(*pipe);
            return LinkUnavailable{};
        }
        return std::make_unique<PipeLinkConnection>(std::move(stream));
    }

private:
    asio::any_io_executor executor_;
};

}  // namespace

std::unique_ptr<LinkConnector> system_link_connector(const asio::any_io_executor& executor) {
    return std::make_unique<PipeLinkConnector>(executor);
}

}  // namespace pavix::app
