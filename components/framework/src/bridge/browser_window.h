#pragma once
// One window's Chromium, driven by the back end over its DevTools pipe
// (the Chrome DevTools Protocol, each message JSON ended by a NUL byte). The
// back end keeps the real window in the state the window model asks for:
// minimised (the page lives on, as in a hidden window), shown, maximised,
// its page's size and its place. It opens the window's page in it, and
// learns when the user closed the window, which ends its page, and, looking
// at the real window again and again, when the user minimised, restored or
// maximised it through the desktop. A window may keep its page when the
// user closes it while the page asks before it goes: the browser's question
// is answered at once (the page stays) and the application is told of the
// close instead. It learns the work area of the screen the window is on.
// Lives on the event loop.

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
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

    // The page the window opens once the browser is there: its address, and
    // a script that runs in each of its documents before the page's own.
    struct Page {
        std::string address;
        std::string first_script;
    };
    // The work area of the screen as the window's page sees it (the screen
    // less the desktop's panels), in the browser's screen coordinates.
    struct Screen {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Screen&) const = default;
    };
    // What the window tells of itself.
    struct Listener {
        // Once, when its page's target goes away (the window was closed) or
        // its browser's pipe ends, whichever comes first.
        std::function<void()> page_gone;
        // Whenever the real window is found in a state other than the one
        // it was last given or found in (the user changed it).
        std::function<void(Shown)> state_changed;
        // The user closed the window while its page asks before it goes;
        // the page and its window stay. Unset, the browser asks the user.
        std::function<void()> close_asked;
        // Once its page's screen is known.
        std::function<void(Screen)> screen_seen;
    };
    // How often the real window's state is looked at, and how long a state
    // given to it may take to show there (the window manager carries it
    // out in its own time) before the real window's own counts again.
    struct Timing {
        std::chrono::milliseconds state_poll{250};
        std::chrono::milliseconds state_settle{5000};
    };
    // Takes over the launched browser's pipe.
    BrowserWindow(boost::asio::io_context& loop, const LaunchedChromium& launched, Page page, Wanted launched_as,
                  Timing timing, Listener listener);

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
    // Gives the real window its wanted state again, the same as the last
    // one given, while no look has yet found it there: the user may have
    // undone that state before any look saw it.
    void restate();
    // A show was asked of the window, and given to it as apply(), raise()
    // and restate() found needed (nothing, when the real window is shown
    // already): it is owed until the browser answers after it. One asked
    // while the window opens comes with its opening.
    void await_show();
    // Asks the browser to close its windows and end, as a user quits it:
    // its pages are not asked before they go, and it writes what they
    // stored before it ends. Nothing more is told of it; the session ends
    // with the browser's end of the pipe. False when it cannot be asked
    // any more (its pipe has ended, or the session was closed).
    bool end();
    // Ends the session: the browser ends once its pipe is closed.
    void close();

    [[nodiscard]] pid_t pid() const { return pid_; }
    // Whether the window was last given a show (restored from minimised,
    // raised, its shown state given again, or awaited) that the browser has
    // not carried out: it has not answered it, or answered that it could
    // not. A page that goes meanwhile went before the show, which it does
    // not undo. Kept once the session is closed.
    [[nodiscard]] bool show_owed() const { return show_owed_; }

private:
    // Called with the result of a command, or with null when the browser
    // answered with an error.
    using Answered = std::function<void(const json::Value&)>;

    void read_more();
    // The browser's pipe ended: read to its end, or written with no reader.
    void pipe_ended();
    void take(std::string_view message);
    // A command to the browser, or, with a session, to the page's target.
    void send(std::string_view method, json::Object params, Answered answered = {}, std::string_view session = {});
    void open_page();
    void read_screen();
    // The page's dialog: a question before it goes is answered "stay" when
    // the window keeps its page.
    void dialog_opening(const json::Value& params);
    void write_next();
    void set_bounds(json::Object bounds, Answered answered = {});
    // Notes a show given by the command about to be sent: owed until that
    // command's answer, unless a later show is given meanwhile.
    Answered owe_show();
    void bring_up_to_date();
    // Gives the real window `shown`; what the window shows meanwhile is its
    // way there.
    void give_state(Shown shown, json::Object& bounds);
    void look_at_state();
    void look_at_place();
    void state_seen(std::uint64_t asked_at, const json::Value& result);

    pid_t pid_;
    boost::asio::posix::stream_descriptor to_browser_;
    boost::asio::posix::stream_descriptor from_browser_;
    Page page_;
    Timing timing_;
    Listener listener_;
    std::string read_buffer_;
    std::array<char, 16 * 1024> chunk_{};
    std::deque<std::string> writes_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Answered> answers_;
    bool closed_ = false;
    bool ending_ = false;  // asked to end

    std::string target_;                  // the page's target, once seen
    std::string opening_session_;         // the session that opened its page
    bool page_opened_ = false;            // its document came, and has yet to load
    std::string navigating_;              // the frame a new document is on its way to, if any
    std::optional<std::int64_t> window_;  // its window, once known
    Wanted wanted_;
    // The state the real window was last given, or found in.
    Shown shown_;
    // Until then a real window found in another state than shown_ is still
    // on its way there (from its launch, or the state last given).
    std::chrono::steady_clock::time_point settles_by_;
    bool settling_ = true;
    // Counts the states given, so that a look asked for before the last of
    // them is not taken for the real window's answer to it.
    std::uint64_t states_given_ = 0;
    boost::asio::steady_timer look_again_;
    bool looking_ = false;  // a look is on its way
    bool resize_pending_ = false;
    bool move_pending_ = false;
    // A window launched at a place is looked at before its first move: a
    // window manager that keeps a new window's frame inside the screen may
    // have put it straight down from there, to give its title bar room.
    // The window is then never given a place higher than that.
    enum class Placing { unseen, looking, seen };
    std::optional<std::pair<int, int>> launched_at_;
    Placing placing_;
    std::optional<int> highest_top_;
    bool raise_pending_ = false;
    bool restate_pending_ = false;
    bool opened_ = false;  // brought to its wanted state once its window was known
    bool show_owed_ = false;
    std::uint64_t shows_given_ = 0;
};

}  // namespace pavix::framework
