#pragma once
// Where the recording bar ("recorder-bar") stands and whether screen captures
// show it. The bar hangs from the top of the work area of the monitor it is
// on, one margin below its top edge, at the left, the middle or the right.
// The last placement of the run is remembered (never on disk), so the bar's
// menu can mark the place the bar is at until the user drags it away.
//
// Commands: recorder_bar_place ("left", "centre", "right" or null),
// recorder_move_bar {place} (null), recorder_set_bar_hidden {hidden} (null).

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pavix/framework/invoke.h"
#include "pavix/framework/window.h"

namespace pavix::app {

inline constexpr std::string_view kRecorderBarLabel = "recorder-bar";

enum class BarPlace { left, centre, right };

// The JSON text of a place, and the place of an exact text.
// The window "recorder-bar", or nullptr when there is none or it has closed.
[[nodiscard]] framework::Window* find_recorder_bar(framework::App& app);

[[nodiscard]] std::string_view bar_place_text(BarPlace place);
[[nodiscard]] std::optional<BarPlace> parse_bar_place(std::string_view text);

// The place last applied in this run and the bar's outer top-left corner in
// physical pixels after it; no place before the first placement.
struct BarPlacement {
    std::optional<BarPlace> place;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const BarPlacement&) const = default;
};

[[nodiscard]] BarPlacement current_bar_placement();
void reset_bar_placement_for_testing();

// Moves the window to the place on its monitor (the primary one when the
// window is on none) and records the placement. With no monitor known at all
// nothing moves and the placement stays as it was: the place waits for the
// window's first move (its screen became known), see below. The result is
// the first failure of a monitor query, the size query or the move, as its
// text.
std::expected<void, std::string> place_recorder_bar(framework::Window& window, BarPlace place);
// The bar was moved by the desktop before any monitor was known: the place
// asked for meanwhile, if any, is applied now (once). A bar placed since, or
// put where the user last left it, is left alone.
void place_waiting_recorder_bar(framework::Window& window);
// The bar is about to be shown where it is: no place waits for it.
void forget_waiting_bar_place();
// The bar's size changed (its page fits the window to its content): a shown
// bar still where its last placement put it is placed there again, so that
// it stands at its place at the size it has now; one moved away since, or
// hidden (its page may ask for a size as it goes), is left alone.
void follow_recorder_bar_size(framework::Window& window);
// Held while the bar is hidden where it stands: no placement runs between
// the read of its position and its hiding.
[[nodiscard]] std::unique_lock<std::recursive_mutex> hold_bar_placements();

// Command bodies.
void recorder_bar_place(framework::Invoke& call);
void recorder_move_bar(framework::Invoke& call);
void recorder_set_bar_hidden(framework::Invoke& call);

}  // namespace pavix::app
