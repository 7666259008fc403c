#pragma once
// BrowserLink: the browser-link state shared with its connections. Behind the
// first mutex the connections, the problem and the two flags; behind the
// second the queue of recent page reports.

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pavix/framework/invoke.h"

namespace pavix::app {

enum class BrowserKind { chrome, edge };

struct BrowserConnection {
    std::optional<BrowserKind> kind;
};

struct BrowserLinkState {
    struct Link {
        std::vector<BrowserConnection> connections;
        std::optional<std::string> problem;
        bool enabled = false;
        bool recording = false;
    };
    std::mutex mutex;
    Link link;
    std::mutex reports_mutex;
    std::deque<std::string> reports;
};

struct BrowserLink {
    std::shared_ptr<BrowserLinkState> state = std::make_shared<BrowserLinkState>();
};

// What the page reads of the link. This build serves no link, so
// "available" is always false.
struct BrowserLinkStatus {
    bool available = false;
    bool enabled = false;
    std::vector<BrowserKind> connected;  // chrome before edge, each once
    std::optional<std::string> problem;
};

// Copies the state under its mutex; connections of no known kind are left out.
[[nodiscard]] BrowserLinkStatus snapshot_browser_link(BrowserLinkState& state);
// {"available", "enabled", "connected", "problem"}, compact.
[[nodiscard]] std::string browser_link_status_json(const BrowserLinkStatus& status);

// Command bodies.
void browser_link_get(framework::Invoke& call);
void browser_link_set(framework::Invoke& call);

}  // namespace pavix::app
