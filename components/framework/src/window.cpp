#include "pavix/framework/window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pavix/base/saturating.h"
#include "pavix/framework/app.h"

namespace pavix::framework {

Window::Window(App& app, WindowConfig config) : app_(app), config_(std::move(config)) {
    size_ = {config_.width, config_.height};
    maximized_ = config_.maximized;
    content_protected_ = config_.content_protected;
}

template <class F>
void Window::change(WindowChange what, F&& apply) {
    bool changed = false;
    {
        std::scoped_lock lock(mutex_);
        if (closed_) return;
        changed = apply();
    }
    if (!changed) return;
    app_.backend().window_changed(*this, what);
    switch (what) {
        case WindowChange::maximized:
        case WindowChange::unmaximized:
        case WindowChange::minimized:
        case WindowChange::unminimized:
        case WindowChange::resized: {
            WindowEvent event{WindowEventKind::resized, *this};
            app_.raise_window_event(event);
            break;
        }
        default:
            break;
    }
}

std::expected<void, std::string> Window::show() {
    if (auto accepted = app_.backend().accept(*this, WindowChange::shown); !accepted) return accepted;
    change(WindowChange::shown, [&] { return !std::exchange(visible_, true); });
    return {};
}

std::expected<void, std::string> Window::hide() {
    if (auto accepted = app_.backend().accept(*this, WindowChange::hidden); !accepted) return accepted;
    change(WindowChange::hidden, [&] {
        focused_ = false;
        return std::exchange(visible_, false);
    });
    return {};
}

void Window::minimize() {
    change(WindowChange::minimized, [&] { return !std::exchange(minimized_, true); });
}

void Window::unminimize() {
    change(WindowChange::unminimized, [&] { return std::exchange(minimized_, false); });
}

void Window::maximize() {
    change(WindowChange::maximized, [&] { return !std::exchange(maximized_, true); });
}

void Window::unmaximize() {
    change(WindowChange::unmaximized, [&] { return std::exchange(maximized_, false); });
}

std::expected<void, std::string> Window::set_focus() {
    if (!config_.focusable) return {};
    if (auto accepted = app_.backend().accept(*this, WindowChange::focused); !accepted) return accepted;
    for (Window* other : app_.windows())
        if (other != this) other->change(WindowChange::focused, [&] { return std::exchange(other->focused_, false); });
    change(WindowChange::focused, [&] { return !std::exchange(focused_, true); });
    return {};
}

void Window::set_size(LogicalSize size) {
    const double min_w = config_.min_width.value_or(0), min_h = config_.min_height.value_or(0);
    size.width = std::max(size.width, min_w);
    size.height = std::max(size.height, min_h);
    if (config_.max_width) size.width = std::min(size.width, *config_.max_width);
    if (config_.max_height) size.height = std::min(size.height, *config_.max_height);
    change(WindowChange::resized, [&] { return std::exchange(size_, size) != size; });
}

void Window::set_position(LogicalPosition position) {
    change(WindowChange::moved, [&] { return std::exchange(position_, position) != position; });
}

void Window::set_theme(std::optional<Theme> theme) {
    change(WindowChange::theme, [&] { return std::exchange(theme_, theme) != theme; });
}

void Window::start_dragging() {
    change(WindowChange::dragging, [] { return true; });
}

void Window::request_close() {
    WindowEvent event{WindowEventKind::close_requested, *this};
    app_.raise_window_event(event);
    if (event.prevent_close) return;
    change(WindowChange::destroyed, [&] {
        visible_ = false;
        focused_ = false;
        return true;
    });
    {
        std::scoped_lock lock(mutex_);
        closed_ = true;
    }
    WindowEvent destroyed{WindowEventKind::destroyed, *this};
    app_.raise_window_event(destroyed);
}

bool Window::emit(std::string_view event, std::string payload_json) {
    return deliver(event, std::move(payload_json)) == Delivery::taken;
}

Delivery Window::deliver(std::string_view event, std::string payload_json) {
    if (is_closed()) return Delivery::missed;
    return app_.backend().deliver(*this, event, payload_json);
}

std::expected<std::optional<MonitorInfo>, std::string> Window::current_monitor() const {
    return app_.backend().current_monitor(*this);
}

std::expected<std::optional<MonitorInfo>, std::string> Window::primary_monitor() const {
    return app_.backend().primary_monitor(*this);
}

std::expected<PhysicalPosition, std::string> Window::outer_position() const {
    return app_.backend().outer_position(*this);
}

std::expected<PhysicalSize, std::string> Window::outer_size() const { return app_.backend().outer_size(*this); }

std::expected<void, std::string> Window::set_outer_position(PhysicalPosition position) {
    return app_.backend().set_outer_position(*this, position);
}

std::expected<void, std::string> Window::set_content_protected(bool excluded_from_capture) {
    return app_.backend().set_content_protected(*this, excluded_from_capture);
}

void Window::record_content_protected(bool excluded_from_capture) {
    std::scoped_lock lock(mutex_);
    content_protected_ = excluded_from_capture;
}

// --- What a backend does for windows it cannot place --------------------------------

namespace {

// Rounded half away from zero, limited to the type; not a number gives 0.
template <class T>
T whole_pixels(double value) {
    return base::saturating_cast<T>(std::round(value));
}

}  // namespace

std::expected<std::optional<MonitorInfo>, std::string> Backend::current_monitor(const Window&) {
    return std::optional<MonitorInfo>();
}

std::expected<std::optional<MonitorInfo>, std::string> Backend::primary_monitor(const Window&) {
    return std::optional<MonitorInfo>();
}

std::expected<PhysicalPosition, std::string> Backend::outer_position(const Window& window) {
    const auto position = window.position().value_or(LogicalPosition{});
    return PhysicalPosition{whole_pixels<std::int32_t>(position.x), whole_pixels<std::int32_t>(position.y)};
}

std::expected<PhysicalSize, std::string> Backend::outer_size(const Window& window) {
    const LogicalSize size = window.size();
    return PhysicalSize{whole_pixels<std::uint32_t>(size.width), whole_pixels<std::uint32_t>(size.height)};
}

std::expected<void, std::string> Backend::set_outer_position(Window& window, PhysicalPosition position) {
    window.set_position({static_cast<double>(position.x), static_cast<double>(position.y)});
    return {};
}

std::expected<void, std::string> Backend::set_content_protected(Window& window, bool excluded_from_capture) {
    window.record_content_protected(excluded_from_capture);
    return {};
}

std::expected<void, std::string> Backend::accept(const Window&, WindowChange) { return {}; }

}  // namespace pavix::framework
