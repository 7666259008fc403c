#pragma once
// One window's Chromium, driven by the back end over its DevTools pipe
// (the Chrome DevTools Protocol, each message JSON ended by a NUL byte). The
// back end keeps the real window in the state the window model asks for:
// minimised (the page lives on, as in a hidden window), shown, maximised,
// its page's size and its place; and it learns when the user closed the
// window, which ends its page. Lives on the event loop.

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/chromium_window.h"
#include "pavix/json/value.h"

namespace pavix::framework {

class BrowserWindow : public std::enable_shared_from_this<BrowserWindow> {
public:
    enum class Shown { normal, minimized, maximized };
    // What the real window should be: its state, and the page's size and
    // the window's place in logical pixels (a place only once one was set).
    struct Wanted {
        Shown shown = Shown::normal;
        int width = 0;
        int height = 0;
        std::optional<std::pair<int, int>> position;
    };

    // Takes over the launched browser's pipe; `page_gone` is called once,
    // when its page's target goes away (the window was closed).
    BrowserWindow(boost::asio::io_context& loop, const LaunchedChromium& launched, Wanted launched_as,
                  std::function<void()> page_gone);

    // Starts reading the browser's messages and looks for its page.
    void start();
    // Brings the real window to `wanted`: its state whenever it differs
    // from the one last set, its size and place when `resize` or `move`
    // (kept for later while the window is not yet known, or not shown
    // plainly).
    void apply(const Wanted& wanted, bool resize, bool move);
    // Restores and raises the window and gives it the focus (also when the
    // user minimised it behind the back end's back).
    void raise();
    // Ends the session: the browser ends once its pipe is closed.
    void close();

    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    void read_more();
    void take(std::string_view message);
    void send(std::string_view method, json::Object params, std::function<void(const json::Value&)> answered = {});
    void write_next();
    void set_bounds(json::Object bounds);
    void bring_up_to_date();

    pid_t pid_;
    boost::asio::posix::stream_descriptor to_browser_;
    boost::asio::posix::stream_descriptor from_browser_;
    std::function<void()> page_gone_;
    std::string read_buffer_;
    std::array<char, 16 * 1024> chunk_{};
    std::deque<std::string> writes_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::function<void(const json::Value&)>> answers_;
    bool closed_ = false;

    std::string target_;                  // the page's target, once seen
    std::optional<std::int64_t> window_;  // its window, once known
    Wanted wanted_;
    Shown set_shown_;  // the state last given to the real window
    bool resize_pending_ = false;
    bool move_pending_ = false;
    bool raise_pending_ = false;
};

}  // namespace pavix::framework
