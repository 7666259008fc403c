#include "pavix/framework/testing.h"

#include <future>

namespace pavix::framework {

void ModelBackend::attach(Window& window) { window.set_page_address("model://" + window.label()); }

void ModelBackend::deliver(const Window& window, std::string_view event, std::string_view payload_json) {
    std::scoped_lock lock(mutex_);
    delivered_.push_back({window.label(), std::string(event), std::string(payload_json)});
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
