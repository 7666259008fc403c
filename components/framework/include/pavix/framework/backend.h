#pragma once
// What a platform backend does for the App: carry page calls in, events out,
// and mirror window changes onto real windows (or not, for a model).

#include <expected>
#include <string>
#include <string_view>

namespace pavix::framework {

class App;
class Window;

enum class WindowChange {
    created,
    shown,
    hidden,
    minimized,
    unminimized,
    maximized,
    unmaximized,
    focused,
    resized,
    moved,
    theme,
    dragging,
    destroyed
};

class Backend {
public:
    virtual ~Backend() = default;
    // Called once when the application is built, before any window exists.
    virtual std::expected<void, std::string> start(App& app) = 0;
    // Gives a newly created window its page address; called before the
    // window is first shown.
    virtual void attach(Window& window) = 0;
    virtual void window_changed(Window& window, WindowChange change) = 0;
    // Queues an event for one window's page. Delivery failures are dropped.
    virtual void deliver(const Window& window, std::string_view event, std::string_view payload_json) = 0;
    virtual void stop() = 0;
};

}  // namespace pavix::framework
