#pragma once
// What a platform backend does for the App: carry page calls in, events out,
// and mirror window changes onto real windows (or not, for a model).

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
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

// Screen coordinates in physical pixels.
struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

// A monitor as a window sees it: its work area (the screen less the taskbar)
// in physical pixels and its scale factor (1.0 at 96 DPI).
struct MonitorInfo {
    PhysicalPosition work_position;
    PhysicalSize work_size;
    double scale_factor = 1.0;
    bool operator==(const MonitorInfo&) const = default;
};

// What became of an event sent to a window's page.
enum class Delivery {
    // The page has its event stream open: the event is on its way to it.
    taken,
    // The page lives, but its event stream is away for a moment (it broke,
    // or the backend ended it) and the page opens it again: the event waits
    // for it.
    awaited,
    // No page takes it: none is there (never opened, closed, gone), or one
    // is still opening, which may have the application's events held for it.
    missed,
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
    // Queues an event for one window's page and says what became of it
    // (Delivery). Later failures are dropped.
    virtual Delivery deliver(const Window& window, std::string_view event, std::string_view payload_json) = 0;
    virtual void stop() = 0;
    // Called on the event loop once the quit has begun (App::begin_quit): a
    // backend with windows of their own closes them so that each keeps what
    // its page stored, and opens none any more.
    virtual void quit_begins() {}
    // Called on the event loop once the application is to end: `end` ends
    // the loop. A backend that answers calls first lets the answers of calls
    // under way go out, and its windows end, within the quit window
    // (App::quit_ends_by); the default ends it at once.
    virtual void finish_answers(std::function<void()> end) { end(); }
    // Whether each window's page keeps its local storage apart from the
    // others' (a browser of its own per window), so that the framework must
    // share it between them. The default: the windows share one storage.
    [[nodiscard]] virtual bool separate_page_storage() const { return false; }

    // A window's place on the screen in physical pixels, the monitors it
    // relates to and whether screen captures leave it out. Each may fail with
    // the system's text. A monitor query answers nothing when the system
    // knows no such monitor. The defaults serve windows that are only models
    // (or windows the backend cannot place): no monitor is known, the outer
    // position and size are the window's own, and the changes are recorded
    // on the window.
    virtual std::expected<std::optional<MonitorInfo>, std::string> current_monitor(const Window& window);
    virtual std::expected<std::optional<MonitorInfo>, std::string> primary_monitor(const Window& window);
    virtual std::expected<PhysicalPosition, std::string> outer_position(const Window& window);
    virtual std::expected<PhysicalSize, std::string> outer_size(const Window& window);
    virtual std::expected<void, std::string> set_outer_position(Window& window, PhysicalPosition position);
    virtual std::expected<void, std::string> set_content_protected(Window& window, bool excluded_from_capture);
    // Asked before a window is shown, hidden or given the focus (the change
    // shown, hidden or focused): an error refuses the request with the
    // system's text and the window stays as it was. The default agrees.
    virtual std::expected<void, std::string> accept(const Window& window, WindowChange change);
};

}  // namespace pavix::framework
