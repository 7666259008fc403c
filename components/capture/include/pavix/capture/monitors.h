#pragma once
// The monitors the recorder can be restricted to, as the page offers them.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "pavix/capture/record_members.h"
#include "pavix/json/writer.h"

namespace pavix::capture {

struct DisplayMonitor {
    PxRect bounds;  // virtual-screen coordinates in physical pixels
    bool primary = false;
    std::optional<std::string> name;  // the model, as the display settings name it; null when unknown
    friend bool operator==(const DisplayMonitor&, const DisplayMonitor&) = default;
};

// Every display, built anew on each call: the primary one first, the others
// by left edge, then top edge (ties keep Windows' order). A monitor whose
// name cannot be found from the display configuration is still listed, with
// no name. The only failure is no display at all: "Windows reports no
// display". Reentrant; takes no lock.
[[nodiscard]] std::expected<std::vector<DisplayMonitor>, std::string> list_monitors();

// {"bounds": {...}, "primary": ..., "name": ... or null}, keys in this order.
void write_display_monitor(json::Writer& writer, const DisplayMonitor& monitor);

}  // namespace pavix::capture
