#include "recorder/commands/target_monitor.h"

#include <algorithm>
#include <optional>
#include <string>

#include "pavix/capture/monitors.h"
#include "pavix/json/record.h"
#include "pavix/json/writer.h"
#include "recorder/commands/frame.h"
#include "recorder/recorder_service.h"
#include "system/policy.h"

namespace pavix::app {
namespace {

using capture::PxRect;
using capture::RecordingState;

CommandError monitor_list_failed(std::string text) { return {"monitorListFailed", std::move(text)}; }

// The monitor's bounds as the page sends them: four 32-bit integers, from an
// object or an array in the order left, top, right, bottom.
const json::Record<PxRect>& px_rect_record() {
    static const json::Record<PxRect> record("PxRect", {
                                                           json::member("left", &PxRect::left),
                                                           json::member("top", &PxRect::top),
                                                           json::member("right", &PxRect::right),
                                                           json::member("bottom", &PxRect::bottom),
                                                       });
    return record;
}

// A missing "bounds" counts as null.
std::expected<std::optional<PxRect>, std::string> read_bounds(const framework::Invoke& call) {
    const auto value = PAVIX_TRY(framework::arg<std::optional<json::Value>>(call, "bounds"));
    if (!value) return std::nullopt;
    auto rect = px_rect_record().read(*value);
    if (!rect) return std::unexpected(framework::detail::invalid_args_text(call.command, "bounds", rect.error()));
    return *rect;
}

}  // namespace

void recorder_get_monitors(framework::Invoke& call) {
    const auto monitors = capture::list_monitors();
    if (!monitors) return reject(call.responder, monitor_list_failed(monitors.error()));
    call.responder.resolve_json_text(json::compact_text([&](json::Writer& out) {
        out.begin_array();
        for (const auto& monitor : *monitors) capture::write_display_monitor(out, monitor);
        out.end_array();
    }));
}

void recorder_set_target_monitor(framework::Invoke& call) {
    RecorderService& service = *PAVIX_READ_CALL(call, framework::service<RecorderService>(call, "service"));
    const auto bounds = PAVIX_READ_CALL(call, read_bounds(call));

    // The monitors are checked before the recorder's state, and before any lock.
    std::optional<PxRect> target;
    if (bounds && !policy_locks_setting("Monitors")) {
        const auto monitors = capture::list_monitors();
        if (!monitors) return reject(call.responder, monitor_list_failed(monitors.error()));
        if (std::ranges::none_of(*monitors, [&](const capture::DisplayMonitor& m) { return m.bounds == *bounds; }))
            return reject(call.responder,
                          {"monitorUnavailable", "That monitor is no longer available. Choose a connected monitor."});
        target = *bounds;
    }

    std::scoped_lock lock(service.core->mutex);
    RecorderInner& inner = service.core->inner;
    if (!inner.state_machine.lock()->state.is<RecordingState::Idle>())
        return reject(call.responder, {"recordingActive", "Change the monitor after the recording has stopped."});
    inner.target_monitor = target;
    call.responder.resolve_json_text("null");
}

}  // namespace pavix::app
