#include "bridge/browser_window.h"

#include <spdlog/spdlog.h>

#include <boost/asio/write.hpp>

#include "pavix/base/saturating.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"

namespace pavix::framework {
namespace {

namespace asio = boost::asio;

std::string_view state_name(BrowserWindow::Shown shown) {
    switch (shown) {
        case BrowserWindow::Shown::minimized:
            return "minimized";
        case BrowserWindow::Shown::maximized:
            return "maximized";
        case BrowserWindow::Shown::normal:
            break;
    }
    return "normal";
}

// A window state as Chromium names it; a full-screen window counts as a
// maximised one.
std::optional<BrowserWindow::Shown> state_of(std::string_view name) {
    if (name == "normal") return BrowserWindow::Shown::normal;
    if (name == "minimized") return BrowserWindow::Shown::minimized;
    if (name == "maximized" || name == "fullscreen") return BrowserWindow::Shown::maximized;
    return std::nullopt;
}

}  // namespace

BrowserWindow::BrowserWindow(asio::io_context& loop, const LaunchedChromium& launched, Page page, Wanted launched_as,
                             Timing timing, Listener listener)
    : pid_(launched.pid),
      to_browser_(loop, launched.to_browser),
      from_browser_(loop, launched.from_browser),
      page_(std::move(page)),
      timing_(timing),
      listener_(std::move(listener)),
      wanted_(launched_as),
      shown_(launched_as.shown),
      look_again_(loop),
      launched_at_(launched_as.position),
      placing_(launched_at_ ? Placing::unseen : Placing::seen) {}

void BrowserWindow::start() {
    read_more();
    // Tells of the page's target (the one the window opened with), and of
    // its end.
    send("Target.setDiscoverTargets", json::Object{{"discover", json::Value(true)}});
}

void BrowserWindow::read_more() {
    from_browser_.async_read_some(asio::buffer(chunk_),
                                  [self = shared_from_this()](const boost::system::error_code& ec, std::size_t got) {
                                      if (ec) {
                                          // The browser ended (its end of the pipe closed), or
                                          // the session was closed.
                                          self->pipe_ended();
                                          return;
                                      }
                                      self->read_buffer_.append(self->chunk_.data(), got);
                                      std::size_t end;
                                      while ((end = self->read_buffer_.find('\0')) != std::string::npos) {
                                          const std::string message = self->read_buffer_.substr(0, end);
                                          self->read_buffer_.erase(0, end + 1);
                                          self->take(message);
                                          if (self->closed_) return;
                                      }
                                      self->read_more();
                                  });
}

void BrowserWindow::take(std::string_view message) {
    const auto parsed = json::parse_json_value(message);
    if (!parsed) return;
    const json::Value& value = *parsed;
    if (const auto id = value["id"].as_u64()) {
        const auto found = answers_.find(*id);
        if (found == answers_.end()) return;
        auto answered = std::move(found->second);
        answers_.erase(found);
        if (answered) answered(value["error"].is_null() ? value["result"] : json::Value(nullptr));
        return;
    }
    const auto method = value["method"].as_str();
    const json::Value& params = value["params"];
    if (method == "Target.targetCreated") {
        const json::Value& info = params["targetInfo"];
        const auto id = info["targetId"].as_str();
        if (!target_.empty() || info["type"].as_str() != "page" || !id) return;
        target_ = *id;
        open_page();
        send("Browser.getWindowForTarget", json::Object{{"targetId", json::Value(target_)}},
             [self = shared_from_this()](const json::Value& result) {
                 if (const auto window = result["windowId"].as_i64()) {
                     self->window_ = *window;
                     // The window manager may still be putting the new
                     // window in the state it was launched in.
                     self->settles_by_ = std::chrono::steady_clock::now() + self->timing_.state_settle;
                     self->bring_up_to_date();
                     self->look_at_state();
                 }
             });
    } else if (method == "Page.frameNavigated" && value["sessionId"].as_str() == opening_session_) {
        // The page's own document has come (not a frame in it, not the blank
        // one still loading).
        const json::Value& frame = params["frame"];
        if (frame["parentId"].is_null() && frame["url"].as_str() == page_.address) page_opened_ = true;
        if (frame["id"].as_str() == navigating_) navigating_.clear();
    } else if (method == "Page.loadEventFired" && page_opened_ && value["sessionId"].as_str() == opening_session_) {
        // It has loaded, its first script run: the page's events (and with
        // them that script) are no longer wanted, unless its questions
        // before it goes are.
        page_opened_ = false;
        if (!listener_.close_asked) send("Page.disable", json::Object{}, {}, opening_session_);
    } else if (method == "Page.frameStartedNavigating" && value["sessionId"].as_str() == opening_session_) {
        // A new document for a frame (a reload, say), which asks the page
        // before it goes as a close does.
        const auto kind = params["navigationType"].as_str();
        if (kind != "sameDocument" && kind != "historySameDocument")
            navigating_ = std::string(params["frameId"].as_str().value_or(""));
    } else if (method == "Page.frameStoppedLoading" && value["sessionId"].as_str() == opening_session_) {
        // Its new document has come, or it stays with the old one.
        if (params["frameId"].as_str() == navigating_) navigating_.clear();
    } else if (method == "Page.javascriptDialogOpening" && value["sessionId"].as_str() == opening_session_) {
        dialog_opening(params);
    } else if (method == "Target.targetDestroyed") {
        if (target_.empty() || params["targetId"].as_str() != target_ || !listener_.page_gone) return;
        auto gone = std::move(listener_.page_gone);
        listener_.page_gone = nullptr;
        gone();
    }
}

// The user closes the window while the page asks before it goes: the
// browser's question, shown for as long as it takes the answer to come, is
// answered "stay", and the application decides what the close does, as for
// the close button of a window of its own. The question before a new
// document (a reload) and other dialogs are the user's to answer.
void BrowserWindow::dialog_opening(const json::Value& params) {
    // A browser asked to end asks nobody: whatever its page asks is let go.
    if (ending_) {
        send("Page.handleJavaScriptDialog", json::Object{{"accept", json::Value(true)}}, {}, opening_session_);
        return;
    }
    if (!listener_.close_asked || params["type"].as_str() != "beforeunload") return;
    if (!navigating_.empty() && params["frameId"].as_str() == navigating_) return;
    send("Page.handleJavaScriptDialog", json::Object{{"accept", json::Value(false)}}, {}, opening_session_);
    const auto asked = listener_.close_asked;  // the application may end the session
    asked();
}

// What the page sees of its screen: the work area of the one the window is
// on.
void BrowserWindow::read_screen() {
    send(
        "Runtime.evaluate",
        json::Object{{"expression", json::Value("[screen.availLeft, screen.availTop, screen.availWidth, "
                                                "screen.availHeight]")},
                     {"returnByValue", json::Value(true)}},
        [self = shared_from_this()](const json::Value& result) {
            const json::Value& area = result["result"]["value"];
            const auto left = area[0].as_i64();
            const auto top = area[1].as_i64();
            const auto width = area[2].as_i64();
            const auto height = area[3].as_i64();
            if (!left || !top || !width || !height || *width <= 0 || *height <= 0) return;
            const auto whole = [](std::int64_t value) { return base::saturating_cast<int>(value); };
            if (self->listener_.screen_seen)
                self->listener_.screen_seen(
                    {.left = whole(*left), .top = whole(*top), .width = whole(*width), .height = whole(*height)});
        },
        opening_session_);
}

// The window opened blank: its page's target is reached over a session of
// its own, the first script put in place (the page's events, which that
// takes, are on until the page has loaded), and the page opened.
void BrowserWindow::open_page() {
    send("Target.attachToTarget", json::Object{{"targetId", json::Value(target_)}, {"flatten", json::Value(true)}},
         [self = shared_from_this()](const json::Value& result) {
             const auto session = result["sessionId"].as_str();
             if (!session) {
                 spdlog::error("a window's page could not be reached to be opened");
                 return;
             }
             self->opening_session_ = std::string(*session);
             const std::string on = self->opening_session_;
             self->read_screen();
             // One after the other: the page opens only once its renderer
             // holds the script, which the browser does not wait for.
             self->send(
                 "Page.enable", json::Object{},
                 [self, on](const json::Value&) {
                     self->send(
                         "Page.addScriptToEvaluateOnNewDocument",
                         json::Object{{"source", json::Value(self->page_.first_script)}},
                         [self, on](const json::Value&) {
                             self->send("Page.navigate", json::Object{{"url", json::Value(self->page_.address)}}, {},
                                        on);
                         },
                         on);
                 },
                 on);
         });
}

void BrowserWindow::send(std::string_view method, json::Object params, Answered answered, std::string_view session) {
    if (closed_) return;
    const std::uint64_t id = next_id_++;
    if (answered) answers_.emplace(id, std::move(answered));
    json::Object message{{"id", json::Value(id)},
                         {"method", json::Value(std::string(method))},
                         {"params", json::Value(std::move(params))}};
    if (!session.empty()) message.insert_or_assign("sessionId", json::Value(std::string(session)));
    std::string text = json::to_json_compact(json::Value(std::move(message)));
    text.push_back('\0');
    writes_.push_back(std::move(text));
    if (writes_.size() == 1) write_next();
}

void BrowserWindow::write_next() {
    asio::async_write(to_browser_, asio::buffer(writes_.front()),
                      [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                          if (self->closed_) return;
                          if (ec) {
                              // No reader any more: the browser has ended.
                              self->pipe_ended();
                              return;
                          }
                          self->writes_.pop_front();
                          if (!self->writes_.empty()) self->write_next();
                      });
}

void BrowserWindow::set_bounds(json::Object bounds, Answered answered) {
    send("Browser.setWindowBounds",
         json::Object{{"windowId", json::Value(*window_)}, {"bounds", json::Value(std::move(bounds))}},
         std::move(answered));
}

// The show is carried out once the browser answers the last command that
// gave one, without an error.
BrowserWindow::Answered BrowserWindow::owe_show() {
    show_owed_ = true;
    return [self = shared_from_this(), show = ++shows_given_](const json::Value& result) {
        if (!result.is_null() && show == self->shows_given_) self->show_owed_ = false;
    };
}

void BrowserWindow::apply(const Wanted& wanted, bool resize, bool move) {
    wanted_ = wanted;
    resize_pending_ = resize_pending_ || resize;
    move_pending_ = move_pending_ || (move && wanted.position);
    bring_up_to_date();
}

void BrowserWindow::raise() {
    raise_pending_ = true;
    bring_up_to_date();
}

void BrowserWindow::restate() {
    if (!settling_) return;
    restate_pending_ = true;
    bring_up_to_date();
}

void BrowserWindow::await_show() {
    if (closed_ || show_owed_ || !opened_) return;
    send("Browser.getVersion", json::Object{}, owe_show());
}

void BrowserWindow::give_state(Shown shown, json::Object& bounds) {
    bounds.insert_or_assign("windowState", json::Value(std::string(state_name(shown))));
    shown_ = shown;
    ++states_given_;
    settling_ = true;
    settles_by_ = std::chrono::steady_clock::now() + timing_.state_settle;
}

// Size and place go with the plain state only: Chromium takes them for a
// window that is neither minimised nor maximised.
void BrowserWindow::bring_up_to_date() {
    if (!window_ || closed_) return;
    json::Object bounds;
    const bool plain = wanted_.shown == Shown::normal;
    const bool shows = wanted_.shown != Shown::minimized;
    const bool raise = raise_pending_ && shows;
    // Restored, given its state again or raised: a show, save what was
    // asked while the window opened, which comes with its opening.
    const bool show = opened_ && shows && (shown_ == Shown::minimized || restate_pending_ || raise);
    opened_ = true;
    if (shown_ != wanted_.shown || restate_pending_ || raise) give_state(wanted_.shown, bounds);
    restate_pending_ = false;
    raise_pending_ = false;
    if (plain && resize_pending_) {
        bounds.insert_or_assign("width", json::Value(static_cast<std::int64_t>(wanted_.width)));
        bounds.insert_or_assign("height", json::Value(static_cast<std::int64_t>(wanted_.height)));
        resize_pending_ = false;
    }
    if (plain && move_pending_ && wanted_.position && placing_ == Placing::unseen) look_at_place();
    if (plain && move_pending_ && wanted_.position && placing_ == Placing::seen) {
        const int top = std::max(wanted_.position->second, highest_top_.value_or(wanted_.position->second));
        bounds.insert_or_assign("left", json::Value(static_cast<std::int64_t>(wanted_.position->first)));
        bounds.insert_or_assign("top", json::Value(static_cast<std::int64_t>(top)));
        move_pending_ = false;
    }
    if (!bounds.empty()) set_bounds(std::move(bounds), show && !raise ? owe_show() : Answered{});
    if (raise) send("Target.activateTarget", json::Object{{"targetId", json::Value(target_)}}, owe_show());
}

// Where the real window stands before it is first moved, against where it
// was launched: the move waits for the answer.
void BrowserWindow::look_at_place() {
    placing_ = Placing::looking;
    send("Browser.getWindowBounds", json::Object{{"windowId", json::Value(*window_)}},
         [self = shared_from_this()](const json::Value& result) {
             const auto left = result["bounds"]["left"].as_i64();
             const auto top = result["bounds"]["top"].as_i64();
             const auto& launched = self->launched_at_;
             if (launched && left && top && *left == launched->first && *top > launched->second)
                 self->highest_top_ = base::saturating_cast<int>(*top);
             self->placing_ = Placing::seen;
             self->bring_up_to_date();
         });
}

// The real window's state, looked at once the last look was answered: the
// desktop tells the browser of a window the user minimised or restored, the
// browser tells nobody.
void BrowserWindow::look_at_state() {
    if (closed_ || !window_ || looking_) return;
    looking_ = true;
    send("Browser.getWindowBounds", json::Object{{"windowId", json::Value(*window_)}},
         [self = shared_from_this(), asked_at = states_given_](const json::Value& result) {
             self->looking_ = false;
             self->state_seen(asked_at, result);
             if (self->closed_) return;
             self->look_again_.expires_after(self->timing_.state_poll);
             self->look_again_.async_wait([self](const boost::system::error_code& ec) {
                 if (!ec) self->look_at_state();
             });
         });
}

void BrowserWindow::state_seen(std::uint64_t asked_at, const json::Value& result) {
    const auto name = result["bounds"]["windowState"].as_str();
    const auto seen = name ? state_of(*name) : std::nullopt;
    if (!seen || asked_at != states_given_) return;
    if (settling_) {
        // On its way to the state given, until it is there or the window
        // manager has had its time.
        if (*seen != shown_ && std::chrono::steady_clock::now() < settles_by_) return;
        settling_ = false;
    }
    if (*seen == shown_) return;
    shown_ = *seen;
    if (listener_.state_changed) listener_.state_changed(*seen);
}

// The browser is gone, or going, whatever it may still be asked: the
// session ends at once, so that nothing more is written into a pipe without
// a reader, and its page counts as gone (unless that was heard already).
void BrowserWindow::pipe_ended() {
    if (closed_) return;
    auto gone = std::move(listener_.page_gone);
    close();
    if (gone) gone();
}

bool BrowserWindow::end() {
    if (closed_) return false;
    if (ending_) return true;
    ending_ = true;
    listener_ = {};
    look_again_.cancel();
    send("Browser.close", json::Object{});
    return true;
}

void BrowserWindow::close() {
    if (closed_) return;
    closed_ = true;
    listener_ = {};
    look_again_.cancel();
    answers_.clear();
    boost::system::error_code ignored;
    to_browser_.close(ignored);
    from_browser_.close(ignored);
}

}  // namespace pavix::framework
