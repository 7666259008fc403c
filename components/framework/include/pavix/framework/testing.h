#pragma once
// Helpers for tests of commands and windows: a backend whose windows are
// pure models and which keeps every event it was asked to deliver and every
// window change it was told of, and a
// synchronous call of a command as a window's page would make it.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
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
    // Keeps the event, unless the window's page is gone (set_page_live);
    // one for a page whose event stream is away (set_page_returning) is
    // kept once the page is back.
    Delivery deliver(const Window& window, std::string_view event, std::string_view payload_json) override;
    void stop() override {}

    // Whether the page of the window with that label takes events (true for
    // every window until a test says otherwise): false is a page the user
    // closed, or one that never opened; its events are not delivered.
    void set_page_live(std::string label, bool live);
    // Whether that page's event stream is away for a moment: its events wait
    // for it and, once it is back (false), are delivered in order.
    void set_page_returning(std::string label, bool returning);

    [[nodiscard]] std::vector<DeliveredEvent> delivered() const;
    // How many of the events delivered so far went to that window by that
    // name (without copying them).
    [[nodiscard]] std::size_t count_delivered(std::string_view window, std::string_view event) const;
    // The changes of the window with that label, in the order they were made.
    [[nodiscard]] std::vector<WindowChange> window_changes(std::string_view label) const;

    // The screen of the model. A window is on the monitor whose whole area
    // holds its outer top-left corner (right and bottom edges excluded).
    struct Monitor {
        PhysicalPosition position;  // the whole area
        PhysicalSize size;
        MonitorInfo info;  // work area and scale factor
        bool primary = false;
    };
    void set_monitors(std::vector<Monitor> monitors);
    // The outer size of the window with that label; unset, its logical size.
    void set_outer_size(std::string label, PhysicalSize size);
    // Makes every later call of the operation fail with `text` (an empty text
    // ends that): "current_monitor", "primary_monitor", "outer_position",
    // "outer_size", "set_outer_position", "set_content_protected", and the
    // window requests "show", "hide" and "set_focus" (refused before the
    // window changes).
    void fail(std::string operation, std::string text);

    std::expected<std::optional<MonitorInfo>, std::string> current_monitor(const Window& window) override;
    std::expected<std::optional<MonitorInfo>, std::string> primary_monitor(const Window& window) override;
    std::expected<PhysicalPosition, std::string> outer_position(const Window& window) override;
    std::expected<PhysicalSize, std::string> outer_size(const Window& window) override;
    std::expected<void, std::string> set_outer_position(Window& window, PhysicalPosition position) override;
    std::expected<void, std::string> set_content_protected(Window& window, bool excluded_from_capture) override;
    std::expected<void, std::string> accept(const Window& window, WindowChange change) override;

private:
    [[nodiscard]] std::optional<std::string> failure(std::string_view operation) const;

    mutable std::mutex mutex_;
    std::vector<Monitor> monitors_;
    std::map<std::string, PhysicalSize, std::less<>> outer_sizes_;
    std::map<std::string, std::string, std::less<>> failures_;
    std::map<std::string, bool, std::less<>> pages_gone_;
    // Window label to the events waiting for its page's stream.
    std::map<std::string, std::vector<DeliveredEvent>, std::less<>> returning_;
    std::vector<DeliveredEvent> delivered_;
    std::vector<std::pair<std::string, WindowChange>> changes_;
};

// Calls the command through the App's permission check and command handler
// as the page of `window` would, and waits for the one answer (at most
// `timeout`; a call still unanswered then reads as an error text).
[[nodiscard]] Answer call_as_page(App& app, std::string command, std::string window, Payload payload,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace pavix::framework
