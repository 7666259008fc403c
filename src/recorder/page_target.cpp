#include "recorder/page_target.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "browser_link/state.h"
#include "pavix/base/ascii.h"
#include "pavix/capture/state_machine.h"
#include "pavix/framework/app.h"
#include "pavix/text/unicode.h"

namespace pavix::app {
namespace {

std::optional<BrowserKind> browser_of(const capture::ClickRecord& click) {
    if (!click.window.exe) return std::nullopt;
    if (base::eq_ignore_ascii_case(*click.window.exe, "chrome.exe")) return BrowserKind::chrome;
    if (base::eq_ignore_ascii_case(*click.window.exe, "msedge.exe")) return BrowserKind::edge;
    return std::nullopt;
}

bool pairing_is_on(BrowserLinkState& link, BrowserKind browser) {
    std::scoped_lock lock(link.mutex);
    if (!link.link.recording) return false;
    for (const BrowserConnection& connection : link.link.connections)
        if (connection.kind == browser) return true;
    return false;
}

// How far apart two ticks are, whichever comes first.
std::uint32_t tick_distance(capture::Tick a, capture::Tick b) {
    return static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(capture::tick_difference(a, b))));
}

// A page's title fits the clicked window's when the window's title begins
// with it, after both have their white space collapsed; an empty title on
// either side fits anything.
bool title_fits(const std::string& window_title, const std::string& report_title) {
    const std::string window = text::collapse_white_space(window_title);
    const std::string report = text::collapse_white_space(report_title);
    return window.empty() || report.empty() || window.starts_with(report);
}

}  // namespace

void attach_page_target(framework::App& app, capture::CaptureRecord& record, const platform::Clock& clock) {
    auto* click = record.get_if<capture::ClickRecord>();
    if (!click) return;
    const auto browser = browser_of(*click);
    if (!browser) return;
    BrowserLinkState* found = browser_link_state(app);
    if (!found) return;
    BrowserLinkState& link = *found;
    if (!pairing_is_on(link, *browser)) return;

    std::unique_lock lock(link.reports_mutex);
    for (;;) {
        const capture::Tick now = clock.tick_count();
        std::erase_if(link.reports, [&](const PageReport& report) {
            return static_cast<std::uint32_t>(now - report.tick) > kPageReportLifetimeMs;
        });

        auto best = link.reports.end();
        std::uint32_t best_distance = 0;
        for (auto it = link.reports.begin(); it != link.reports.end(); ++it) {
            if (it->browser != *browser) continue;
            const std::uint32_t distance = tick_distance(it->tick, click->tick_ms);
            if (distance > kPageReportPairingMs || !title_fits(click->window.title, it->title)) continue;
            // The nearest wins; among equally near ones the earlier queued.
            if (best == link.reports.end() || distance < best_distance) {
                best = it;
                best_distance = distance;
            }
        }
        if (best != link.reports.end()) {
            std::optional<capture::PageTarget> target = std::move(best->target);
            link.reports.erase(best);
            lock.unlock();
            if (target) click->page = std::move(target);
            return;
        }

        const auto elapsed = static_cast<std::uint32_t>(now - click->tick_ms);
        if (elapsed >= kPageReportWaitMs) return;
        const std::uint64_t seen = link.reports_appended;
        const auto deadline = platform::deadline_after(clock, std::chrono::milliseconds(kPageReportWaitMs - elapsed));
        clock.wait_until(lock, link.report_arrived, deadline, [&] { return link.reports_appended != seen; });
    }
}

}  // namespace pavix::app
