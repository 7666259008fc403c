#pragma once
// The page target of a browser click. When the user clicks in Chrome or Edge
// and this system's browser extension is connected, the extension reports
// which page element was clicked; the report waits in the browser link's
// queue. Just before a click is journalled, attach_page_target pairs it with
// its report and copies the report's page target into the click's `page`.
//
// The report often arrives a little after the click was captured, so the
// pairing waits for it, but never past 250 ms after the click's own tick.

#include <cstdint>

#include "pavix/capture/record.h"
#include "pavix/platform/clock.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

// A report pairs with a click at most this far from it (either side).
inline constexpr std::uint32_t kPageReportPairingMs = 400;
// Reports older than this are dropped before pairing.
inline constexpr std::uint32_t kPageReportLifetimeMs = 2000;
// How long after the click's tick a missing report is waited for.
inline constexpr std::uint32_t kPageReportWaitMs = 250;

// Acts on click records in "chrome.exe" or "msedge.exe" (any ASCII case)
// while a browser of that kind is connected and the browsers were told that
// a recording is active; every other record is left as it is. Takes the
// browser link's two mutexes one after the other, never together, and holds
// neither while it waits. `clock` gives the tick and the wait.
void attach_page_target(framework::App& app, capture::CaptureRecord& record, const platform::Clock& clock);

}  // namespace pavix::app
