#include "bridge/browser_window.h"

#include <spdlog/spdlog.h>

#include <boost/asio/write.hpp>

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

}  // namespace

BrowserWindow::BrowserWindow(asio::io_context& loop, const LaunchedChromium& launched, Wanted launched_as,
                             std::function<void()> page_gone)
    : pid_(launched.pid),
      to_browser_(loop, launched.to_browser),
      from_browser_(loop, launched.from_browser),
      page_gone_(std::move(page_gone)),
      wanted_(launched_as),
      set_shown_(launched_as.shown) {}

void BrowserWindow::start() {
    read_more();
    // Tells of the page's target (the one the window opened with), and of
    // its end.
    send("Target.setDiscoverTargets", json::Object{{"discover", json::Value(true)}});
}

void BrowserWindow::read_more() {
    from_browser_.async_read_some(asio::buffer(chunk_),
                                  [self = shared_from_this()](const boost::system::error_code& ec, std::size_t got) {
                                      if (ec) return;  // the browser ended, or the session was closed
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
        if (value["error"].is_null() && answered) answered(value["result"]);
        return;
    }
    const auto method = value["method"].as_str();
    const json::Value& params = value["params"];
    if (method == "Target.targetCreated") {
        const json::Value& info = params["targetInfo"];
        const auto id = info["targetId"].as_str();
        if (!target_.empty() || info["type"].as_str() != "page" || !id) return;
        target_ = *id;
        send("Browser.getWindowForTarget", json::Object{{"targetId", json::Value(target_)}},
             [self = shared_from_this()](const json::Value& result) {
                 if (const auto window = result["windowId"].as_i64()) {
                     self->window_ = *window;
                     self->bring_up_to_date();
                 }
             });
    } else if (method == "Target.targetDestroyed") {
        if (target_.empty() || params["targetId"].as_str() != target_ || !page_gone_) return;
        auto gone = std::move(page_gone_);
        page_gone_ = nullptr;
        gone();
    }
}

void BrowserWindow::send(std::string_view method, json::Object params,
                         std::function<void(const json::Value&)> answered) {
    if (closed_) return;
    const std::uint64_t id = next_id_++;
    if (answered) answers_.emplace(id, std::move(answered));
    json::Object message{{"id", json::Value(id)},
                         {"method", json::Value(std::string(method))},
                         {"params", json::Value(std::move(params))}};
    std::string text = json::to_json_compact(json::Value(std::move(message)));
    text.push_back('\0');
    writes_.push_back(std::move(text));
    if (writes_.size() == 1) write_next();
}

void BrowserWindow::write_next() {
    asio::async_write(to_browser_, asio::buffer(writes_.front()),
                      [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                          if (ec) {
                              self->writes_.clear();
                              return;
                          }
                          self->writes_.pop_front();
                          if (!self->writes_.empty()) self->write_next();
                      });
}

void BrowserWindow::set_bounds(json::Object bounds) {
    send("Browser.setWindowBounds",
         json::Object{{"windowId", json::Value(*window_)}, {"bounds", json::Value(std::move(bounds))}});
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

// Size and place go with the plain state only: Chromium takes them for a
// window that is neither minimised nor maximised.
void BrowserWindow::bring_up_to_date() {
    if (!window_ || closed_) return;
    json::Object bounds;
    const bool plain = wanted_.shown == Shown::normal;
    if (set_shown_ != wanted_.shown || (raise_pending_ && wanted_.shown != Shown::minimized))
        bounds.insert_or_assign("windowState", json::Value(std::string(state_name(wanted_.shown))));
    if (plain && resize_pending_) {
        bounds.insert_or_assign("width", json::Value(static_cast<std::int64_t>(wanted_.width)));
        bounds.insert_or_assign("height", json::Value(static_cast<std::int64_t>(wanted_.height)));
        resize_pending_ = false;
    }
    if (plain && move_pending_ && wanted_.position) {
        bounds.insert_or_assign("left", json::Value(static_cast<std::int64_t>(wanted_.position->first)));
        bounds.insert_or_assign("top", json::Value(static_cast<std::int64_t>(wanted_.position->second)));
        move_pending_ = false;
    }
    set_shown_ = wanted_.shown;
    if (!bounds.empty()) set_bounds(std::move(bounds));
    if (raise_pending_ && wanted_.shown != Shown::minimized)
        send("Target.activateTarget", json::Object{{"targetId", json::Value(target_)}});
    raise_pending_ = false;
}

void BrowserWindow::close() {
    if (closed_) return;
    closed_ = true;
    page_gone_ = nullptr;
    answers_.clear();
    boost::system::error_code ignored;
    to_browser_.close(ignored);
    from_browser_.close(ignored);
}

}  // namespace pavix::framework
