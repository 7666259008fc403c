#include "browser_link/host/link_pipe.h"

#include <gtest/gtest.h>

#include "browser_link/host/host.h"
#include "browser_link/tests/support/memory_link.h"
#include "pavix/base/utf.h"
#include "pavix/platform/sim/desktop.h"

namespace pavix::app::testing {
namespace {

using namespace pavix::win32;

constexpr std::string_view kSimUserPipe = R"(\\.\pipe\com.zuvrak.pavix.link.S-1-5-21-1000-2000-3000-1001.1)";

// The Windows connector's name and open, on the simulated desktop; a pipe it
// opens cannot carry bytes here, so these tests never get that far.
class FacadePipeConnector final : public LinkConnector {
public:
    std::optional<std::string> link_name() override {
        const auto name = link_pipe_name();
        return name ? std::optional<std::string>(base::utf16_to_utf8_lossy(*name)) : std::nullopt;
    }
    LinkAttempt connect(const std::string& name) override {
        const auto pipe = open_link_pipe(base::utf8_to_utf16(name));
        if (pipe) (void)CloseHandle(*pipe);
        return LinkUnavailable{};
    }
};

TEST(LinkPipe, NamesThePipeAfterTheUsersSidAndTheSession) {
    sim::Desktop desktop;
    EXPECT_EQ(link_pipe_name(), base::utf8_to_utf16(kSimUserPipe));
    EXPECT_EQ(desktop.local_blocks(), 0u);  // the SID's text was given back
    EXPECT_EQ(desktop.open_handles(), 0u);  // and the token closed
}

TEST(LinkPipe, WithoutTheSidOrTheSessionThereIsNoNameAndTheHostReplies) {
    for (const std::string_view failing :
         {"OpenProcessToken", "GetTokenInformation", "ConvertSidToStringSidW", "ProcessIdToSessionId"}) {
        SCOPED_TRACE(failing);
        sim::Desktop desktop;
        desktop.fail(failing, ERROR_ACCESS_DENIED);
        EXPECT_EQ(link_pipe_name(), std::nullopt);
        EXPECT_EQ(desktop.local_blocks(), 0u);
        EXPECT_EQ(desktop.open_handles(), 0u);

        desktop.fail(failing, ERROR_ACCESS_DENIED);
        FacadePipeConnector connector;
        MemoryLinkReader input(frame_of(link_test_bytes("{}")));
        MemoryLinkWriter output;
        HostSides sides{input, output, [](std::string_view) {},
                        [](std::chrono::milliseconds) -> boost::asio::awaitable<void> { co_return; }};
        run_to_end([&]() -> boost::asio::awaitable<int> {
            co_await relay_browser_link(connector, sides);
            co_return 0;
        }());
        EXPECT_EQ(output.written, frame_of(link_bytes(kLinkUnavailableReply)));
        EXPECT_EQ(desktop.calls("CreateFileW"), 0u);
    }
}

TEST(LinkPipe, OpensTheClientEndForOverlappedIdentificationOnly) {
    sim::Desktop desktop;
    desktop.serve_pipe(kSimUserPipe, desktop.app_pid());
    const auto pipe = open_link_pipe(base::utf8_to_utf16(kSimUserPipe));
    ASSERT_TRUE(pipe);
    ULONG server = 0;
    EXPECT_TRUE(GetNamedPipeServerProcessId(*pipe, &server));
    EXPECT_EQ(server, desktop.app_pid());
    EXPECT_TRUE(CloseHandle(*pipe));

    const auto opens = desktop.file_opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].name, kSimUserPipe);
    EXPECT_EQ(opens[0].access, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(opens[0].share_mode, 0u);
    EXPECT_FALSE(opens[0].security_attributes);
    EXPECT_EQ(opens[0].creation, OPEN_EXISTING);
    EXPECT_EQ(opens[0].flags, FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION);
    EXPECT_FALSE(opens[0].template_file);
}

TEST(LinkPipe, ABusyPipeIsToldApartFromEveryOtherFailure) {
    sim::Desktop desktop;
    desktop.serve_pipe(kSimUserPipe, desktop.app_pid());
    const std::u16string name = base::utf8_to_utf16(kSimUserPipe);
    desktop.fail("CreateFileW", ERROR_PIPE_BUSY);
    EXPECT_EQ(open_link_pipe(name), std::unexpected(PipeOpenFailure::busy));
    desktop.fail("CreateFileW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(open_link_pipe(name), std::unexpected(PipeOpenFailure::unavailable));
    EXPECT_EQ(open_link_pipe(u"\\\\.\\pipe\\com.zuvrak.pavix.link.S-1-5-18.0"),
              std::unexpected(PipeOpenFailure::unavailable));
    EXPECT_EQ(desktop.open_handles(), 0u);
}

}  // namespace
}  // namespace pavix::app::testing
