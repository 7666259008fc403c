#include "pavix/framework/window.h"

#include <algorithm>

#include "pavix/framework/app.h"

namespace pavix::framework {

Window::Window(App& app, WindowConfig config) : app_(app), config_(std::move(config)) {
    size_ = {config_.width, config_.height};
    maximized_ = config_.maximized;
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

void Window::show() {
    change(WindowChange::shown, [&] { return !std::exchange(visible_, true); });
}

void Window::hide() {
    change(WindowChange::hidden, [&] {
        focused_ = false;
        return std::exchange(visible_, false);
    });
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

void Window::set_focus() {
    if (!config_.focusable) return;
    for (Window* other : app_.windows())
        if (other != this) other->change(WindowChange::focused, [&] { return std::exchange(other->focused_, false); });
    change(WindowChange::focused, [&] { return !std::exchange(focused_, true); });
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

void Window::emit(std::string_view event, std::string payload_json) {
    if (is_closed()) return;
    app_.backend().deliver(*this, event, payload_json);
}

}  // namespace pavix::framework
