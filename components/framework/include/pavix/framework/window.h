#pragma once
// A window of the application, addressed by its label. Without a display the
// window is a model whose state tests inspect; with one the backend mirrors
// each change onto a real window.

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pavix/framework/backend.h"
#include "pavix/framework/config.h"

namespace pavix::framework {

class App;

enum class Theme { light, dark };

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

class Window {
public:
    Window(App& app, WindowConfig config);

    [[nodiscard]] const std::string& label() const { return config_.label; }
    [[nodiscard]] const WindowConfig& config() const { return config_; }
    [[nodiscard]] App& app() const { return app_; }

    // The page address the window loads, token fragment included. Set by the
    // backend when the window is created.
    [[nodiscard]] const std::string& page_address() const { return page_address_; }
    void set_page_address(std::string address) { page_address_ = std::move(address); }

    // Show, hide and focus answer the system's text when it refuses them
    // (Backend::accept); the window then stays as it was.
    std::expected<void, std::string> show();
    std::expected<void, std::string> hide();
    void minimize();
    void unminimize();
    void maximize();
    void unmaximize();
    std::expected<void, std::string> set_focus();  // nothing for a window that takes no focus
    void set_size(LogicalSize size);               // clamped to the window's minimum and maximum
    void set_position(LogicalPosition position);
    void set_theme(std::optional<Theme> theme);  // nothing follows the system
    void start_dragging();
    // Asks to close: the window-event handler may prevent it; otherwise the
    // window is destroyed.
    void request_close();

    // State reads and changes are safe from any thread.
    [[nodiscard]] bool is_visible() const { return read(&Window::visible_); }
    [[nodiscard]] bool is_minimized() const { return read(&Window::minimized_); }
    [[nodiscard]] bool is_maximized() const { return read(&Window::maximized_); }
    [[nodiscard]] bool is_focused() const { return read(&Window::focused_); }
    [[nodiscard]] bool is_closed() const { return read(&Window::closed_); }
    [[nodiscard]] LogicalSize size() const { return read(&Window::size_); }
    [[nodiscard]] std::optional<LogicalPosition> position() const { return read(&Window::position_); }
    [[nodiscard]] std::optional<Theme> theme() const { return read(&Window::theme_); }
    // Whether screen captures leave the window out (it stays on screen).
    [[nodiscard]] bool is_content_protected() const { return read(&Window::content_protected_); }

    // The window in physical pixels, through the backend; each may fail with
    // the system's text (Backend).
    [[nodiscard]] std::expected<std::optional<MonitorInfo>, std::string> current_monitor() const;
    [[nodiscard]] std::expected<std::optional<MonitorInfo>, std::string> primary_monitor() const;
    [[nodiscard]] std::expected<PhysicalPosition, std::string> outer_position() const;
    [[nodiscard]] std::expected<PhysicalSize, std::string> outer_size() const;
    // Moves the outer top-left corner.
    std::expected<void, std::string> set_outer_position(PhysicalPosition position);
    // True: Windows leaves the window out of every screen capture; false: it
    // is captured like any other.
    std::expected<void, std::string> set_content_protected(bool excluded_from_capture);
    // The model's side of set_content_protected, for backends.
    void record_content_protected(bool excluded_from_capture);

    // Sends an event to this window only: true when its page was there to
    // take it (Backend::deliver), false for a window without a page, such as
    // one whose page the user closed, one that never opened, or one whose
    // page is still opening (a backend may hold the event for that page, to
    // be delivered once it is there: it was still taken by no page now), and
    // for a page whose event stream is away for a moment.
    bool emit(std::string_view event, std::string payload_json = "null");
    // The same, telling a page that is there but whose event stream is away
    // for a moment (the event waits for it) from no page at all.
    Delivery deliver(std::string_view event, std::string payload_json = "null");

private:
    template <class T>
    T read(T Window::*field) const {
        std::scoped_lock lock(mutex_);
        return this->*field;
    }
    // Applies a change under the lock, then tells the backend when the state
    // really changed.
    template <class F>
    void change(WindowChange what, F&& apply);

    App& app_;
    mutable std::mutex mutex_;
    WindowConfig config_;
    std::string page_address_;
    bool visible_ = false;
    bool minimized_ = false;
    bool maximized_ = false;
    bool focused_ = false;
    bool closed_ = false;
    LogicalSize size_;
    std::optional<LogicalPosition> position_;
    std::optional<Theme> theme_;
    bool content_protected_ = false;
};

// resized is raised for every change of the window's size, also the ones
// that maximising, restoring, minimising and unminimising make.
enum class WindowEventKind { close_requested, destroyed, focused, unfocused, resized, moved };

struct WindowEvent {
    WindowEventKind kind;
    Window& window;
    // Set by a close_requested handler to keep the window.
    bool prevent_close = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

}  // namespace pavix::framework
