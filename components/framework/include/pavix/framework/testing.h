#pragma once
// Helpers for tests of commands and windows: a backend whose windows are
// pure models and which keeps every event it was asked to deliver, and a
// synchronous call of a command as a window's page would make it.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "pavix/framework/app.h"
#include "pavix/framework/backend.h"
#include "pavix/framework/invoke.h"

namespace pavix::framework {

struct DeliveredEvent {
    std::string window;
    std::string event;
    std::string payload;
};

class ModelBackend final : public Backend {
public:
    std::expected<void, std::string> start(App&) override { return {}; }
    void attach(Window& window) override;
    void window_changed(Window&, WindowChange) override {}
    void deliver(const Window& window, std::string_view event, std::string_view payload_json) override;
    void stop() override {}

    [[nodiscard]] std::vector<DeliveredEvent> delivered() const;

private:
    mutable std::mutex mutex_;
    std::vector<DeliveredEvent> delivered_;
};

// Calls the command through the App's permission check and command handler
// as the page of `window` would, and waits for the one answer (at most
// `timeout`; a call still unanswered then reads as an error text).
[[nodiscard]] Answer call_as_page(App& app, std::string command, std::string window, Payload payload,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace pavix::framework
