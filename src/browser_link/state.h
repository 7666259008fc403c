#pragma once
// BrowserLink: the browser-link state shared with its connections. Behind the
// first mutex the connections, the problem and the two flags; behind the
// second the queue of recent page reports, with a condition variable that is
// signalled on every append. The two mutexes are never held together.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pavix/capture/record_members.h"
#include "pavix/framework/invoke.h"
#include "pavix/platform/channel.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

// A connection of a closed browser stays in the list as `closed` until the
// link tidies it away; it is skipped by everyone who reads the list.
enum class BrowserKind { chrome, edge, closed };

// Whether a recording is active (Recording or Degraded), pushed to every
// connected browser when that changes. A connection's writer sends each
// message as one frame with the body browser_link_message_json gives.
struct RecordingMessage {
    bool active = false;
    bool operator==(const RecordingMessage&) const = default;
};

// What the application sends to a connected browser.
using BrowserLinkMessage = std::variant<RecordingMessage>;

// {"type":"recording","active":true|false}, compact.
[[nodiscard]] std::string browser_link_message_json(const BrowserLinkMessage& message);

struct BrowserConnection {
    BrowserKind kind = BrowserKind::closed;
    // Unbounded, any number of senders; the connection's writer drains it and
    // closes it when the browser goes, after which it refuses messages.
    std::shared_ptr<platform::Channel<BrowserLinkMessage>> outgoing =
        std::make_shared<platform::Channel<BrowserLinkMessage>>();
};

// A browser's report of the page element a click hit, queued on arrival and
// paired with the click's record by the journal.
struct PageReport {
    std::string title;
    std::optional<capture::PageTarget> target;
    std::uint32_t tick = 0;  // the system tick at arrival
    BrowserKind browser = BrowserKind::chrome;
    bool operator==(const PageReport&) const = default;
};

struct BrowserLinkState {
    struct Link {
        std::vector<BrowserConnection> connections;
        std::optional<std::string> problem;
        bool enabled = false;
        bool recording = false;  // what the browsers were last told
    };
    std::mutex mutex;
    Link link;

    std::mutex reports_mutex;
    std::deque<PageReport> reports;      // oldest first
    std::uint64_t reports_appended = 0;  // counts appends, so a waiter can tell one happened
    std::condition_variable report_arrived;
};

struct BrowserLink {
    std::shared_ptr<BrowserLinkState> state = std::make_shared<BrowserLinkState>();
};

// The link's state, or nothing when the application manages no BrowserLink.
[[nodiscard]] BrowserLinkState* browser_link_state(const framework::App& app);

// Queues a report at the back and wakes whoever waits for one.
void append_page_report(BrowserLinkState& state, PageReport report);

// What the page reads of the link. This build serves no link, so
// "available" is always false.
struct BrowserLinkStatus {
    bool available = false;
    bool enabled = false;
    std::vector<BrowserKind> connected;  // chrome before edge, each once
    std::optional<std::string> problem;
};

// Copies the state under its mutex; closed connections are left out.
[[nodiscard]] BrowserLinkStatus snapshot_browser_link(BrowserLinkState& state);
// {"available", "enabled", "connected", "problem"}, compact.
[[nodiscard]] std::string browser_link_status_json(const BrowserLinkStatus& status);

// Command bodies.
void browser_link_get(framework::Invoke& call);
void browser_link_set(framework::Invoke& call);

}  // namespace pavix::app
