#pragma once
// Host mode: started by a browser as its native-messaging host, this
// executable opens no window, starts none of the application's services,
// writes no log and reads no settings. It connects to the running
// application's end of the link and relays frames both ways until either side
// ends, or tells the browser that the application is not there. It neither
// reads nor changes what it relays and says nothing of its own on connecting.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "browser_link/protocol/asio_link_stream.h"
#include "browser_link/protocol/link_frame.h"

namespace pavix::app {

// The running application's end of the link, once connected.
class LinkConnection : public LinkDuplex {
public:
    // Whether the process that serves the far end runs under this process's
    // account; false on any failure to find out.
    [[nodiscard]] virtual bool server_is_same_user() = 0;
};

struct LinkBusy {};         // every instance of the link is taken for now
struct LinkUnavailable {};  // nobody serves the link, or it cannot be opened
using LinkAttempt = std::variant<std::unique_ptr<LinkConnection>, LinkBusy, LinkUnavailable>;

// How the host reaches the application on this system.
class LinkConnector {
public:
    virtual ~LinkConnector() = default;
    // The link's name for this user (and session); nothing when this user has
    // no link to reach.
    [[nodiscard]] virtual std::optional<std::string> link_name() = 0;
    // One attempt to connect to the named link.
    [[nodiscard]] virtual LinkAttempt connect(const std::string& name) = 0;
};

inline constexpr int kLinkConnectAttempts = 40;
inline constexpr std::chrono::milliseconds kLinkBusyWait{50};
// The host's one message of its own: the application is not there.
inline constexpr std::string_view kLinkUnavailableReply = R"({"type":"unavailable","reason":"notRunning"})";
inline constexpr std::string_view kLinkForeignOwnerLine = "Pavix: the link's pipe belongs to another account\n";

// What host mode works with besides the link.
struct HostSides {
    LinkReader& input;   // the browser's frames (standard input)
    LinkWriter& output;  // frames to the browser (standard output)
    std::function<void(std::string_view)> complain;                             // text for standard error
    std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)> wait;  // on the runtime's timer
};

// Host mode's body. Connects (at most kLinkConnectAttempts attempts, waiting
// kLinkBusyWait after each busy one) to a link whose server runs under this
// account, then relays frames both ways until the first direction ends, for
// whatever reason, and cancels the other. Without a link (no name, busy to
// the last attempt, any other failure, a server of another account) it writes
// the unavailable reply instead and never reads the input.
[[nodiscard]] boost::asio::awaitable<void> relay_browser_link(LinkConnector& connector, HostSides& sides);

// One direction: frames from `reader` to `writer` (each flushed) until the
// end of the input (success) or the first error of either side.
[[nodiscard]] boost::asio::awaitable<LinkResult<void>> relay_link_frames(LinkReader& reader, LinkWriter& writer);

// Host mode on the calling thread: a runtime with its I/O driver and timers,
// standard input and output, this system's link. Answers the exit code: 0,
// or 1 when the runtime cannot be made (then nothing is written anywhere).
[[nodiscard]] int run_browser_link_host();

// This system's way to the link (a Unix socket on Linux, the named pipe on
// Windows).
[[nodiscard]] std::unique_ptr<LinkConnector> system_link_connector(const boost::asio::any_io_executor& executor);

}  // namespace pavix::app
