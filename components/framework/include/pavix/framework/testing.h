#pragma once
// Helpers for tests of commands and windows: a backend whose windows are
// pure models and which keeps every event it was asked to deliver and every
// window change it was told of, and a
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
    void window_changed(Window& window, WindowChange change) override;
    void deliver(const Window& window, std::string_view event, std::string_view payload_json) override;
    void stop() override {}

    [[nodiscard]] std::vector<DeliveredEvent> delivered() const;
    // The changes of the window with that label, in the order they were made.
    [[nodiscard]] std::vector<WindowChange> window_changes(std::string_view label) const;

private:
    mutable std::mutex mutex_;
    std::vector<DeliveredEvent> delivered_;
    std::vector<std::pair<std::string, WindowChange>> changes_;
};

// Calls the command through the App's permission check and command handler
// as the page of `window` would, and waits for the one answer (at most
// `timeout`; a call still unanswered then reads as an error text).
[[nodiscard]] Answer call_as_page(App& app, std::string command, std::string window, Payload payload,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace pavix::framework
