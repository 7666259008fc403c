#include "recorder/commands/recorder_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "pavix/base/saturating.h"
#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/read.h"
#include "recorder/commands/frame.h"
#include "system/command_error.h"

namespace pavix::app {
namespace {

using base::saturating_add;
using base::saturating_sub;

constexpr std::array<std::string_view, 3> kBarPlaceTexts = {"left", "centre", "right"};
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();

// Held through a whole placement, from the size read to the placement
// recorded, so that of two placements (a command and the bar's fitting, or
// two fittings) the later reads the size the earlier left. Taken before
// g_bar_placement_mutex. A placement's move raises the bar's events, whose
// handler may place it again on the same thread.
std::recursive_mutex g_bar_placing_mutex;
std::mutex g_bar_placement_mutex;
BarPlacement g_bar_placement;  // guarded by g_bar_placement_mutex
// A place asked for while no monitor was known, guarded by g_bar_placement_mutex.
std::optional<BarPlace> g_bar_place_waiting;

const CommandError kBarUnavailable{"recorderBarUnavailable", "The recording indicator is unavailable."};

// round(factor x scale), half away from zero, within 0..limit; not a number gives 0.
std::int32_t scaled_pixels(double factor, double scale, std::int32_t limit) {
    return std::clamp(base::saturating_cast<std::int32_t>(std::round(factor * scale)), 0, limit);
}

}  // namespace

framework::Window* find_recorder_bar(framework::App& app) {
    framework::Window* window = app.window(kRecorderBarLabel);
    return window && !window->is_closed() ? window : nullptr;
}

std::string_view bar_place_text(BarPlace place) { return kBarPlaceTexts[static_cast<std::size_t>(place)]; }

std::optional<BarPlace> parse_bar_place(std::string_view text) {
    for (std::size_t i = 0; i < kBarPlaceTexts.size(); ++i)
        if (kBarPlaceTexts[i] == text) return static_cast<BarPlace>(i);
    return std::nullopt;
}

BarPlacement current_bar_placement() {
    std::scoped_lock lock(g_bar_placement_mutex);
    return g_bar_placement;
}

void reset_bar_placement_for_testing() {
    std::scoped_lock lock(g_bar_placement_mutex);
    g_bar_placement = {};
    g_bar_place_waiting.reset();
}

namespace {

// A placement, under g_bar_placing_mutex.
std::expected<void, std::string> place_locked(framework::Window& window, BarPlace place) {
    auto monitor = PAVIX_TRY(window.current_monitor());
    if (!monitor) monitor = PAVIX_TRY(window.primary_monitor());
    if (!monitor) {
        std::scoped_lock lock(g_bar_placement_mutex);
        g_bar_place_waiting = place;
        return {};
    }
    const framework::PhysicalSize outer = PAVIX_TRY(window.outer_size());

    const std::int32_t margin = scaled_pixels(16, monitor->scale_factor, 1000);
    const std::int32_t free =
        base::saturating_cast<std::int32_t>(std::min<std::int64_t>(monitor->work_size.width, kI32Max)) -
        base::saturating_cast<std::int32_t>(std::min<std::int64_t>(outer.width, kI32Max));
    std::int32_t offset = 0;
    switch (place) {
        case BarPlace::left:
            offset = margin;
            break;
        case BarPlace::centre:
            offset = free / 2;
            break;
        case BarPlace::right:
            offset = saturating_sub(saturating_sub(free, margin), scaled_pixels(138, monitor->scale_factor, 10000));
            break;
    }
    const std::int32_t left = monitor->work_position.x;
    std::int32_t x = offset < 0 ? left : saturating_add(left, std::min(offset, std::max(free, 0)));
    std::int32_t y = saturating_add(monitor->work_position.y, margin);

    PAVIX_TRY(window.set_outer_position({x, y}));
    // Windows may have adjusted the move; where the read fails the asked place stands.
    if (const auto moved = window.outer_position()) {
        x = moved->x;
        y = moved->y;
    }
    std::scoped_lock lock(g_bar_placement_mutex);
    g_bar_placement = {place, x, y};
    g_bar_place_waiting.reset();
    return {};
}

}  // namespace

std::expected<void, std::string> place_recorder_bar(framework::Window& window, BarPlace place) {
    std::scoped_lock placing(g_bar_placing_mutex);
    return place_locked(window, place);
}

void place_waiting_recorder_bar(framework::Window& window) {
    std::optional<BarPlace> place;
    {
        std::scoped_lock lock(g_bar_placement_mutex);
        place = std::exchange(g_bar_place_waiting, std::nullopt);
    }
    if (!place) return;
    if (auto placed = place_recorder_bar(window, *place); !placed)
        framework::logger("zuvrak_pavix_lib::recorder")
            ->warn("the recording bar could not be placed: {}", placed.error());
}

void forget_waiting_bar_place() {
    std::scoped_lock lock(g_bar_placement_mutex);
    g_bar_place_waiting.reset();
}

void follow_recorder_bar_size(framework::Window& window) {
    std::scoped_lock placing(g_bar_placing_mutex);
    const BarPlacement placement = current_bar_placement();
    if (!placement.place || !window.is_visible()) return;
    const auto position = window.outer_position();
    if (!position || position->x != placement.x || position->y != placement.y) return;
    if (auto placed = place_locked(window, *placement.place); !placed)
        framework::logger("zuvrak_pavix_lib::recorder")
            ->warn("the recording bar could not be placed again: {}", placed.error());
}

std::unique_lock<std::recursive_mutex> hold_bar_placements() { return std::unique_lock(g_bar_placing_mutex); }

void recorder_bar_place(framework::Invoke& call) {
    framework::Window* bar = find_recorder_bar(*call.app);
    if (!bar) return reject(call.responder, kBarUnavailable);
    const auto position = bar->outer_position();
    if (!position) return reject(call.responder, {"barMove", position.error()});
    const BarPlacement placement = current_bar_placement();
    if (placement.place && placement.x == position->x && placement.y == position->y)
        return call.responder.resolve_json_text("\"" + std::string(bar_place_text(*placement.place)) + "\"");
    call.responder.resolve_json_text("null");
}

void recorder_move_bar(framework::Invoke& call) {
    const auto text = PAVIX_READ_CALL(call, framework::arg<std::string>(call, "place"));
    const auto place = parse_bar_place(text);
    if (!place)
        return call.responder.reject_text(
            framework::detail::invalid_args_text(call.command, "place", json::unknown_variant(text, kBarPlaceTexts)));
    framework::Window* bar = find_recorder_bar(*call.app);
    if (!bar) return reject(call.responder, kBarUnavailable);
    if (auto placed = place_recorder_bar(*bar, *place); !placed)
        return reject(call.responder, {"barMove", placed.error()});
    call.responder.resolve_json_text("null");
}

void recorder_set_bar_hidden(framework::Invoke& call) {
    const bool hidden = PAVIX_READ_CALL(call, framework::arg<bool>(call, "hidden"));
    framework::Window* bar = find_recorder_bar(*call.app);
    if (!bar) return reject(call.responder, kBarUnavailable);
    if (auto set = bar->set_content_protected(hidden); !set) return reject(call.responder, {"barCapture", set.error()});
    call.responder.resolve_json_text("null");
}

}  // namespace pavix::app
