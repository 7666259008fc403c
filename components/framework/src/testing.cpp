#include "pavix/framework/testing.h"

#include <algorithm>
#include <future>

namespace pavix::framework {

void ModelBackend::attach(Window& window) { window.set_page_address("model://" + window.label()); }

Delivery ModelBackend::deliver(const Window& window, std::string_view event, std::string_view payload_json) {
    std::scoped_lock lock(mutex_);
    if (pages_gone_.contains(window.label())) return Delivery::missed;
    DeliveredEvent sent{window.label(), std::string(event), std::string(payload_json)};
    if (const auto away = returning_.find(window.label()); away != returning_.end()) {
        away->second.push_back(std::move(sent));
        return Delivery::awaited;
    }
    delivered_.push_back(std::move(sent));
    return Delivery::taken;
}

void ModelBackend::set_page_returning(std::string label, bool returning) {
    std::scoped_lock lock(mutex_);
    if (returning) {
        returning_.try_emplace(std::move(label));
        return;
    }
    const auto away = returning_.find(label);
    if (away == returning_.end()) return;
    for (auto& sent : away->second) delivered_.push_back(std::move(sent));
    returning_.erase(away);
}

void ModelBackend::set_page_live(std::string label, bool live) {
    std::scoped_lock lock(mutex_);
    if (live)
        pages_gone_.erase(label);
    else
        pages_gone_.insert_or_assign(std::move(label), true);
}

void ModelBackend::window_changed(Window& window, WindowChange change) {
    std::scoped_lock lock(mutex_);
    changes_.emplace_back(window.label(), change);
}

std::vector<WindowChange> ModelBackend::window_changes(std::string_view label) const {
    std::scoped_lock lock(mutex_);
    std::vector<WindowChange> changes;
    for (const auto& [window, change] : changes_)
        if (window == label) changes.push_back(change);
    return changes;
}

std::vector<DeliveredEvent> ModelBackend::delivered() const {
    std::scoped_lock lock(mutex_);
    return delivered_;
}

std::size_t ModelBackend::count_delivered(std::string_view window, std::string_view event) const {
    std::scoped_lock lock(mutex_);
    return static_cast<std::size_t>(std::count_if(delivered_.begin(), delivered_.end(), [&](const DeliveredEvent& e) {
        return e.window == window && e.event == event;
    }));
}

void ModelBackend::set_monitors(std::vector<Monitor> monitors) {
    std::scoped_lock lock(mutex_);
    monitors_ = std::move(monitors);
}

void ModelBackend::set_outer_size(std::string label, PhysicalSize size) {
    std::scoped_lock lock(mutex_);
    outer_sizes_.insert_or_assign(std::move(label), size);
}

void ModelBackend::fail(std::string operation, std::string text) {
    std::scoped_lock lock(mutex_);
    if (text.empty()) {
        failures_.erase(operation);
    } else {
        failures_.insert_or_assign(std::move(operation), std::move(text));
    }
}

std::optional<std::string> ModelBackend::failure(std::string_view operation) const {
    std::scoped_lock lock(mutex_);
    const auto found = failures_.find(operation);
    return found == failures_.end() ? std::nullopt : std::optional(found->second);
}

std::expected<std::optional<MonitorInfo>, std::string> ModelBackend::current_monitor(const Window& window) {
    if (auto text = failure("current_monitor")) return std::unexpected(std::move(*text));
    const PhysicalPosition corner = Backend::outer_position(window).value_or(PhysicalPosition{});
    std::scoped_lock lock(mutex_);
    for (const Monitor& m : monitors_) {
        const std::int64_t dx = std::int64_t{corner.x} - m.position.x;
        const std::int64_t dy = std::int64_t{corner.y} - m.position.y;
        if (dx >= 0 && dy >= 0 && dx < std::int64_t{m.size.width} && dy < std::int64_t{m.size.height})
            return std::optional(m.info);
    }
    return std::optional<MonitorInfo>();
}

std::expected<std::optional<MonitorInfo>, std::string> ModelBackend::primary_monitor(const Window&) {
    if (auto text = failure("primary_monitor")) return std::unexpected(std::move(*text));
    std::scoped_lock lock(mutex_);
    for (const Monitor& m : monitors_)
        if (m.primary) return std::optional(m.info);
    return std::optional<MonitorInfo>();
}

std::expected<PhysicalPosition, std::string> ModelBackend::outer_position(const Window& window) {
    if (auto text = failure("outer_position")) return std::unexpected(std::move(*text));
    return Backend::outer_position(window);
}

std::expected<PhysicalSize, std::string> ModelBackend::outer_size(const Window& window) {
    if (auto text = failure("outer_size")) return std::unexpected(std::move(*text));
    {
        std::scoped_lock lock(mutex_);
        if (const auto found = outer_sizes_.find(window.label()); found != outer_sizes_.end()) return found->second;
    }
    return Backend::outer_size(window);
}

std::expected<void, std::string> ModelBackend::set_outer_position(Window& window, PhysicalPosition position) {
    if (auto text = failure("set_outer_position")) return std::unexpected(std::move(*text));
    return Backend::set_outer_position(window, position);
}

std::expected<void, std::string> ModelBackend::set_content_protected(Window& window, bool excluded_from_capture) {
    if (auto text = failure("set_content_protected")) return std::unexpected(std::move(*text));
    return Backend::set_content_protected(window, excluded_from_capture);
}

std::expected<void, std::string> ModelBackend::accept(const Window&, WindowChange change) {
    const std::string_view operation = change == WindowChange::shown     ? "show"
                                       : change == WindowChange::hidden  ? "hide"
                                       : change == WindowChange::focused ? "set_focus"
                                                                         : "";
    if (operation.empty()) return {};
    if (auto text = failure(operation)) return std::unexpected(std::move(*text));
    return {};
}

Answer call_as_page(App& app, std::string command, std::string window, Payload payload,
                    std::chrono::milliseconds timeout) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Responder responder([promise](Answer answer) { promise->set_value(std::move(answer)); });
    app.handle_invoke(Invoke{std::move(command), std::move(window), std::move(payload), std::move(responder), &app});
    if (future.wait_for(timeout) != std::future_status::ready)
        return {Answer::Kind::error_text, "the call was not answered in time"};
    return future.get();
}

}  // namespace pavix::framework
