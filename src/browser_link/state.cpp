#include "browser_link/state.h"

#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/json/writer.h"

namespace pavix::app {

std::string browser_link_message_json(const BrowserLinkMessage& message) {
    return json::compact_text([&](json::Writer& writer) {
        std::visit(
            [&](const RecordingMessage& recording) {
                writer.begin_object()
                    .key("type")
                    .string("recording")
                    .key("active")
                    .boolean(recording.active)
                    .end_object();
            },
            message);
    });
}

BrowserLinkState* browser_link_state(const framework::App& app) {
    const BrowserLink* link = app.try_state<BrowserLink>();
    return link ? link->state.get() : nullptr;
}

void append_page_report(BrowserLinkState& state, PageReport report) {
    std::scoped_lock lock(state.reports_mutex);
    state.reports.push_back(std::move(report));
    ++state.reports_appended;
    state.report_arrived.notify_all();
}

BrowserLinkStatus snapshot_browser_link(BrowserLinkState& state) {
    BrowserLinkStatus status;
    {
        std::scoped_lock lock(state.mutex);
        for (const auto& connection : state.link.connections)
            if (connection.kind != BrowserKind::closed) status.connected.push_back(connection.kind);
        status.enabled = state.link.enabled;
        status.problem = state.link.problem;
    }
    std::ranges::sort(status.connected);
    const auto repeats = std::ranges::unique(status.connected);
    status.connected.erase(repeats.begin(), repeats.end());
    return status;
}

std::string browser_link_status_json(const BrowserLinkStatus& status) {
    return json::compact_text([&](json::Writer& writer) {
        writer.begin_object().key("available").boolean(status.available).key("enabled").boolean(status.enabled);
        writer.key("connected").begin_array();
        for (const BrowserKind kind : status.connected) writer.string(kind == BrowserKind::chrome ? "chrome" : "edge");
        writer.end_array().key("problem");
        if (status.problem)
            writer.string(*status.problem);
        else
            writer.null();
        writer.end_object();
    });
}

void browser_link_get(framework::Invoke& call) {
    auto link = framework::service<BrowserLink>(call, "link");
    if (!link) return call.responder.reject_text(link.error());
    call.responder.resolve_json_text(browser_link_status_json(snapshot_browser_link(*(*link)->state)));
}

void browser_link_set(framework::Invoke& call) {
    auto link = framework::service<BrowserLink>(call, "link");
    if (!link) return call.responder.reject_text(link.error());
    // The wish is read (a wrong type is refused) but changes nothing: this
    // build serves no link to switch.
    auto on = framework::arg<std::optional<bool>>(call, "on");
    if (!on) return call.responder.reject_text(on.error());
    call.responder.resolve_json_text(browser_link_status_json(snapshot_browser_link(*(*link)->state)));
}

}  // namespace pavix::app
