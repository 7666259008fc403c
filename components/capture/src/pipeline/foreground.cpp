// Foreground changes (excluded programs pause the recording, a change of
// program becomes an app switch after a 450 ms hold) and navigation (a page
// origin typed into a browser's address bar).

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "pavix/base/ascii.h"
#include "pavix/capture-win32/focus.h"
#include "pavix/capture/programs.h"
#include "pavix/platform/win32.h"
#include "pipeline/pipeline_run.h"

namespace pavix::capture {

namespace {

using namespace std::chrono_literals;

constexpr auto kAppSwitchHold = 450ms;
constexpr auto kQuietStart = 2s;
constexpr auto kAfterShellClick = 5s;
constexpr auto kOriginPollEvery = 1200ms;
constexpr auto kOriginPollWhileCandidate = 400ms;
constexpr auto kCandidateSettles = 1500ms;
constexpr auto kCandidateLongest = 8s;
constexpr auto kAddressBarTyping = 10s;
constexpr std::uint32_t kPromptedBeforeMs = 3001;
constexpr std::uint32_t kPromptedAfterMs = 101;

constexpr std::array<std::string_view, 17> kBrowserExecutables = {
    "chrome.exe",    "msedge.exe", "chromium.exe", "brave.exe",        "opera.exe",  "vivaldi.exe",
    "firefox.exe",   "chrome",     "chromium",     "chromium-browser", "msedge",     "brave",
    "brave-browser", "opera",      "vivaldi-bin",  "firefox",          "firefox-bin"};

std::atomic<std::uint64_t> g_navigation_ids{1};

bool prompted_by(Tick event, std::optional<Tick> input) {
    if (!input) return false;
    return event - *input < kPromptedBeforeMs || *input - event < kPromptedAfterMs;
}

}  // namespace

bool is_browser_executable(std::string_view exe_name) noexcept {
    return std::ranges::any_of(kBrowserExecutables,
                               [&](std::string_view b) { return base::eq_ignore_ascii_case(exe_name, b); });
}

ProgramIdentity program_identity(const capture_win32::WindowInfo& window) {
    ProgramIdentity id{window.pid, {}};
    if (window.exe_path && !window.title.empty() &&
        base::eq_ignore_ascii_case(exe_file_name(*window.exe_path), "applicationframehost.exe"))
        id.key = window.title;
    return id;
}

std::uint64_t next_navigation_id() noexcept { return g_navigation_ids.fetch_add(1); }

// --- Foreground changes -----------------------------------------------------------------

void PipelineRun::handle_foreground_change(const capture_win32::ForegroundChange& change) {
    const Tick e = change.tick;
    // Read before the lock: no window query or file read under it.
    std::optional<capture_win32::WindowInfo> window;
    if (change.window) window = capture_win32::root_window_info(change.window);
    std::optional<std::string> name;
    if (window && window->exe_path) name = base::to_ascii_lower(exe_file_name(*window->exe_path));
    const bool shell = window && is_shell_surface(*window);
    std::optional<RecordWindow> record_window;
    if (window) record_window = build_record_window(*window);

    enum class Change { none, paused, resumed } state_change = Change::none;
    std::optional<PendingAppSwitch> made;
    {
        auto machine = inputs_.state.lock();
        const auto listed = [&](const std::string& n) {
            return std::ranges::find(machine->excluded_apps, n) != machine->excluded_apps.end();
        };
        if (name) {
            const auto* paused = machine->state.get_if<RecordingState::Paused>();
            if (listed(*name) && machine->state.is_capturing()) {
                if (machine->transition_pause(PauseReason::ExcludedApp{*name}, e)) state_change = Change::paused;
            } else if (!listed(*name) && paused && paused->reason.is<PauseReason::ExcludedApp>()) {
                if (machine->transition_resume(e)) state_change = Change::resumed;
            }
        }
        const bool filtered = !window || window->pid == own_pid || shell || (name && listed(*name));
        if (!filtered) {
            if (name && is_browser_executable(*name)) origin_poll_due_ = now();
            const ProgramIdentity identity = program_identity(*window);
            const bool eligible = previous_program_ != identity &&
                                  !(!click_recorded_ && now() - run_start_ < kQuietStart) &&
                                  !(shell_click_at_ && now() - *shell_click_at_ < kAfterShellClick) &&
                                  machine->state.is_capturing() && machine->record_app_switches;
            bool decided = eligible;
            if (eligible && pending_app_switch_ && now() < pending_app_switch_->deadline) {
                const bool back = switch_origin_ && *switch_origin_ == identity;
                pending_app_switch_.reset();
                machine->withdraw_step();
                if (back) decided = false;
            }
            if (decided) {
                switch_origin_ = previous_program_;
                update_unseen_input();
                const bool prompted = prompted_by(e, input_.last_click_tick.load()) ||
                                      prompted_by(e, input_.last_key_down_tick.load()) ||
                                      (input_.unrecorded_touches.load() != 0 &&
                                       prompted_by(e, input_.last_unrecorded_touch_tick.load())) ||
                                      prompted_by(e, last_unseen_input_);
                made = PendingAppSwitch{AppSwitchRecord{e, e, *record_window, std::nullopt, !prompted},
                                        now() + kAppSwitchHold, *window};
                machine->count_step();
            }
            previous_program_ = identity;
            shell_click_at_.reset();
        }
    }
    if (made) {
        flush_navigation_candidate();
        if (pending_app_switch_) build_app_switch_record(*std::exchange(pending_app_switch_, std::nullopt));
        made->deadline = now() + kAppSwitchHold;
        pending_app_switch_ = std::move(made);
    }
    if (state_change != Change::none) {
        input_.capturing.exchange(true);
        if (state_change == Change::paused)
            send_state("paused", "An excluded application", e);
        else
            send_state("recording", "Back to a recorded app", e);
    }
}

void PipelineRun::flush_pending_app_switch() {
    if (pending_app_switch_) build_app_switch_record(*std::exchange(pending_app_switch_, std::nullopt));
}

void PipelineRun::build_app_switch_record(PendingAppSwitch pending) {
    const auto excluded = active_excluded_apps(&inputs_.state);
    if (!excluded) {
        // Stopped or paused while the switch was held: it gives its step back,
        // so the step count matches the steps journalled.
        inputs_.state.lock()->withdraw_step();
        return;
    }
    std::optional<ScreenshotPixels> pixels;
    auto shot = capture_step_screenshot(pending.window, inputs_.config.monitor_scope, inputs_.config.target_monitor);
    if (shot) {
        mask_excluded_windows(*shot, *excluded);
        pending.record.capture = build_record_capture(*shot, inputs_.config.monitor_scope);
        pixels = ScreenshotPixels{std::move(shot->pixels), shot->width, shot->height};
    }
    send(std::move(pending.record), std::move(pixels));
}

void PipelineRun::note_click_recorded(bool shell_surface) {
    if (shell_surface) shell_click_at_ = now();
    click_recorded_ = true;
    origin_poll_due_ = now() + kOriginPollWhileCandidate;
}

// --- Page origins --------------------------------------------------------------------------

void PipelineRun::poll_page_origin() {
    if (origin_in_flight_) {
        std::optional<OriginReply> reply;
        while (auto r = inputs_.origin_replies.try_receive()) {
            if (r->id == origin_request_counter_) {
                reply = std::move(*r);
                break;
            }
        }
        if (reply) {
            const capture_win32::WindowInfo w = *std::exchange(origin_in_flight_, std::nullopt);
            const std::uint32_t p = w.pid;
            [&] {
                if (reply->focused) {
                    address_bar_focus_ = AddressBarFocus{now(), p};
                    origin_poll_due_ = std::min(origin_poll_due_, now() + kOriginPollWhileCandidate);
                }
                if (!reply->origin) return;
                const std::string& origin = *reply->origin;
                if (last_navigation_ == LastNavigation{p, origin} && !navigation_candidate_) {
                    if (!reply->focused) address_bar_focus_.reset();
                    return;
                }
                if (!inputs_.state.lock()->state.is_capturing()) return;
                const Tick t = win32::GetTickCount();
                if (!inputs_.state.lock()->tick_is_recorded(t)) return;
                const bool typed = address_bar_focus_ && address_bar_focus_->pid == p &&
                                   now() - address_bar_focus_->at <= kAddressBarTyping;
                if (typed) address_bar_focus_.reset();
                if (!navigation_candidate_ || navigation_candidate_->pid != p) {
                    auto old =
                        std::exchange(navigation_candidate_, NavigationCandidate{origin, w, now(), now(), p, t, typed});
                    if (old) build_navigation_record(std::move(old));
                } else {
                    if (typed) navigation_candidate_->typed = true;
                    if (navigation_candidate_->origin != origin) {
                        navigation_candidate_->origin = origin;
                        navigation_candidate_->window = w;
                        navigation_candidate_->last_change = now();
                    }
                }
            }();
        }
    }
    if (navigation_candidate_ && (now() - navigation_candidate_->last_change >= kCandidateSettles ||
                                  now() - navigation_candidate_->first_seen >= kCandidateLongest))
        flush_navigation_candidate();
    if (now() >= origin_poll_due_ && !origin_in_flight_) {
        origin_poll_due_ = now() + (navigation_candidate_ ? kOriginPollWhileCandidate : kOriginPollEvery);
        if (!inputs_.state.lock()->state.is_capturing()) return;
        auto window = capture_win32::foreground_window_info();
        if (!window || window->pid == own_pid || !window->exe_path ||
            !is_browser_executable(exe_file_name(*window->exe_path)))
            return;
        ++origin_request_counter_;
        // A reader that has ended takes no request and answers none: the
        // request then stays in flight for the rest of the run, so no further
        // polls are made, as when a request is lost.
        (void)inputs_.origin_requests.send(OriginRequest{OriginRequest::Read{origin_request_counter_, window->hwnd}});
        origin_in_flight_ = std::move(*window);
    }
}

void PipelineRun::flush_navigation_candidate() {
    build_navigation_record(std::exchange(navigation_candidate_, std::nullopt));
}

void PipelineRun::build_navigation_record(std::optional<NavigationCandidate> candidate) {
    if (!candidate) return;
    const LastNavigation seen{candidate->pid, candidate->origin};
    if (last_navigation_ == seen) return;
    last_navigation_ = seen;
    if (!candidate->typed) return;
    inputs_.state.lock()->count_step();
    NavigationRecord record{candidate->tick, candidate->origin, build_record_window(candidate->window), std::nullopt,
                            std::nullopt};
    std::optional<ScreenshotPixels> pixels;
    if (auto shot = capture_window_screenshot(inputs_.config, inputs_.state, candidate->window)) {
        record.capture = build_record_capture(*shot, inputs_.config.monitor_scope);
        record.id = next_navigation_id();
        pixels = ScreenshotPixels{std::move(shot->pixels), shot->width, shot->height};
    }
    send(std::move(record), std::move(pixels));
}

}  // namespace pavix::capture
