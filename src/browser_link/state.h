#pragma once
// BrowserLink: the browser-link state shared with its connections. Behind the
// first mutex the connections, the problem and the two flags; behind the
// second the queue of recent page reports.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace pavix::app
