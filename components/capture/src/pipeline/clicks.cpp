// The click phase: whether a click counts, whether it is a double click,
// which window and program it hit, how its screenshot is framed, and the
// click record with the key thread's log of recent clicks.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "keys/key_thread_state.h"
#include "pavix/base/ascii.h"
#include "pavix/capture-win32/focus.h"
#include "pavix/capture/program_names.h"
#include "pavix/capture/programs.h"
#include "pavix/capture/uia/readable.h"
#include "pavix/platform/win32.h"
#include "pavix/text/unicode.h"
#include "pipeline/pipeline_run.h"

namespace pavix::capture {

namespace {

bool is_touch_keyboard(const capture_win32::WindowInfo& window) {
    return (window.exe_path && base::eq_ignore_ascii_case(exe_file_name(*window.exe_path), kTouchKeyboardExe)) ||
           (window.hosted_exe && base::eq_ignore_ascii_case(*window.hosted_exe, kTouchKeyboardExe));
}

// Whether a click at `tick` belongs to the recording (the restart point,
// pauses other than for excluded programs, and the state).
bool click_is_admitted(const CaptureStateMachine& machine, Tick tick) {
    if (!machine.tick_is_after_restart(tick)) return false;
    if (machine.tick_is_inside_pause(tick, CaptureStateMachine::PauseKinds::not_excluded)) return false;
    const RecordingState& state = machine.state;
    if (state.is_capturing()) return true;
    if (const auto* paused = state.get_if<RecordingState::Paused>())
        return paused->reason.is<PauseReason::ExcludedApp>() || tick_difference(tick, paused->paused_at) <= 0;
    if (const auto* stopping = state.get_if<RecordingState::Stopping>())
        return tick_difference(tick, stopping->stopped_at) <= 0;
    return false;
}

bool inside(const PxRect& rect, std::int32_t x, std::int32_t y) {
    return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

std::int64_t distance(std::int32_t a, std::int32_t b) { return std::llabs(std::int64_t{a} - std::int64_t{b}); }

ClickRecord::Button record_button(std::uint8_t button) {
    switch (button) {
        case capture_win32::kRightButton:
            return ClickRecord::Button::right;
        case capture_win32::kMiddleButton:
            return ClickRecord::Button::middle;
        default:
            return ClickRecord::Button::left;
    }
}

std::optional<ClickRecord::TitleBarButton> record_title_bar_button(capture_win32::TitleBarButton button) {
    using In = capture_win32::TitleBarButton;
    using Out = ClickRecord::TitleBarButton;
    switch (button) {
        case In::Close:
            return Out::close;
        case In::Minimise:
            return Out::minimise;
        case In::Maximise:
            return Out::maximise;
        case In::Restore:
            return Out::restore;
        case In::none:
            break;
    }
    return std::nullopt;
}

// The key thread's element state of a click whose lookup is over: 0 with the
// element, 1 without one. A window that may not be read (a remote session,
// the input panel) ends the lookup without an element like a point where
// nothing answers; -1 stays for a click whose lookup has not ended.
std::int64_t feed_element_state(RecentClickResult result) { return result == RecentClickResult::element ? 0 : 1; }

}  // namespace

// --- Shared helpers ---------------------------------------------------------------------

void record_click_failure(FactSink* sink, const SharedStateMachine* state, std::uint64_t sequence, Tick tick) {
    if (state) {
        auto machine = state->lock();
        machine->count_missed(1);
        machine->count_step();
        (void)machine->degrade(DegradedReason::CaptureFailed{sequence});
    }
    if (!sink) return;
    sink->send_fact(MissedRecord{1, sequence}, std::nullopt);
    sink->send_fact(StateRecord{"degraded", "a click could not be captured", tick}, std::nullopt);
}

void log_recent_click(ClickFeed& log, Tick tick, win32::HWND window, std::int32_t x, std::int32_t y) {
    publish_click_notice(log, window, x, y, tick);
}

void set_recent_click_result(ClickFeed& log, Tick tick, RecentClickResult result, std::optional<ElementInfo> element,
                             std::optional<std::string> cell) {
    const auto newest = std::ranges::find_if(log.notices.rbegin(), log.notices.rend(),
                                             [&](const KeyClickNotice& n) { return n.tick == tick; });
    if (newest == log.notices.rend()) return;
    newest->element_state = feed_element_state(result);
    newest->element = result == RecentClickResult::element ? std::move(element) : std::nullopt;
    newest->text = std::move(cell);
}

std::optional<capture_win32::WindowInfo> pick_input_panel_target(std::optional<capture_win32::WindowInfo> candidate,
                                                                 win32::HWND clicked, std::uint32_t own_pid) {
    if (!candidate || candidate->hwnd == clicked || is_touch_keyboard(*candidate) || candidate->pid == own_pid ||
        is_own_program(*candidate))
        return std::nullopt;
    return candidate;
}

std::optional<std::string> window_surface_label(const capture_win32::WindowInfo& window) {
    if ((window.exe_path && is_remote_session_client(exe_file_name(*window.exe_path))) ||
        (window.hosted_exe && is_remote_session_client(*window.hosted_exe)))
        return "remote session";
    if (is_touch_keyboard(window)) return "input panel";
    return std::nullopt;
}

bool is_own_taskbar_button(std::string_view name) {
    const std::string_view n = text::trim_white_space(name);
    return n == "Pavix" || n.starts_with("Pavix - ") || n.starts_with("Pavix by Zuvrak") || n.starts_with("Pavix, ");
}

// --- The click phase ------------------------------------------------------------------------

void PipelineRun::note_dropped_click(Tick tick) {
    if (inputs_.key_thread && inputs_.key_thread->click_feed)
        inputs_.key_thread->click_feed->with([&](ClickFeed& feed) { feed.latest_click_tick = tick; });
}

void PipelineRun::handle_click(const capture_win32::ClickNotice& click) {
    using capture_win32::WindowInfo;
    std::optional<capture_win32::PendingClick> pending = capture_win32::take_pending_click(input_, click.sequence);
    const capture_win32::ClickDetail* detail = pending && pending->detail ? &*pending->detail : nullptr;
    const bool outside = inputs_.config.target_monitor && !inside(*inputs_.config.target_monitor, click.x, click.y);

    // Admission: the recorded time and the chosen monitor.
    bool admitted = false;
    {
        auto machine = inputs_.state.lock();
        admitted = click_is_admitted(*machine, click.tick);
        if (admitted && outside) machine->count_other_screen_click();
    }
    if (!admitted || outside) return note_dropped_click(click.tick);

    if (inputs_.config.click_delay.count() > 0) platform::sleep_for(clock_, inputs_.config.click_delay);

    // The second click of a double click.
    if (previous_click_) {
        const capture_win32::ClickNotice& p = *previous_click_;
        if (click.button == p.button && click.tick - p.tick <= double_click_ms &&
            distance(click.x, p.x) <= double_click_half_x && distance(click.y, p.y) <= double_click_half_y) {
            send(DoubleClickRecord{p.sequence, click.tick});
            double_click_on_fill_handle(p.sequence, click.tick);
            previous_click_.reset();
            return note_dropped_click(click.tick);
        }
    }

    flush_pending_app_switch();
    flush_double_fill();

    // The window and program clicked.
    std::optional<WindowInfo> window;
    std::vector<std::uint32_t> pids;
    if (detail) {
        window = detail->window;
        pids = detail->process_ids;
    } else if (const auto at = capture_win32::window_at_point(click.x, click.y)) {
        window = capture_win32::read_window_info(at->top);
        pids = capture_win32::process_ids_at_point(click.x, click.y);
    }
    const auto drop = [&] {
        previous_click_.reset();
        note_dropped_click(click.tick);
    };
    if (!window) {
        record_click_failure(inputs_.sink.get(), &inputs_.state, click.sequence, click.tick);
        return drop();
    }
    const WindowInfo& w = *window;
    if (w.pid == own_pid || std::ranges::find(pids, own_pid) != pids.end() ||
        capture_win32::top_process_at_point(click.x, click.y) == own_pid || is_own_program(w))
        return drop();
    if (window_is_excluded(inputs_.state, w) ||
        (detail && detail->owner && window_is_excluded(inputs_.state, *detail->owner)) ||
        any_process_is_excluded(inputs_.state, w.pid, pids))
        return drop();

    SharedCell<ClickFeed> feed = inputs_.key_thread ? inputs_.key_thread->click_feed : nullptr;
    if (feed) feed->with([&](ClickFeed& log) { log_recent_click(log, click.tick, w.hwnd, click.x, click.y); });
    const Tick handling_tick = win32::GetTickCount();

    // Framing: the clicked window, or it and a second window.
    ClickFraming framing;
    framing.window = w;
    std::optional<std::string> owner_title;
    std::optional<WindowInfo> second;
    if (detail && detail->owner) {
        second = detail->owner;
        if (!is_shell_surface(*detail->owner)) owner_title = detail->owner->title;
    } else if (is_touch_keyboard(w)) {
        second = pick_input_panel_target(capture_win32::foreground_window_info(), w.hwnd, own_pid);
        if (!second) second = pick_input_panel_target(capture_win32::first_visible_app_window(w.pid), w.hwnd, own_pid);
    }
    const bool shell_surface = is_shell_surface(w);
    if (second && !is_shell_surface(*second)) {
        framing.second = std::move(second);
    } else {
        framing.shell = shell_surface;
    }
    framing.label = window_surface_label(w);
    framing.lookup_start = now();
    if (pending) framing.top_windows = std::move(pending->top_windows);

    auto details = capture_click_details(inputs_, click, framing);
    if (!details) {
        std::fprintf(stderr, "screenshot failed for click %llu: %s\n", static_cast<unsigned long long>(click.sequence),
                     details.error().c_str());
        if (feed)
            feed->with([&](ClickFeed& log) {
                set_recent_click_result(log, click.tick,
                                        framing.label ? RecentClickResult::unreadable : RecentClickResult::none,
                                        std::nullopt, std::nullopt);
            });
        record_click_failure(inputs_.sink.get(), &inputs_.state, click.sequence, click.tick);
        return drop();
    }

    ClickRecord record;
    record.id = click.sequence;
    record.tick_ms = click.tick;
    record.button = record_button(click.button);
    record.injected = click.injected;
    record.x = click.x;
    record.y = click.y;
    record.window = build_record_window(w);
    record.window.owner_title = std::move(owner_title);
    // A remote-desktop client's input window: its element is not recorded.
    if (!framing.label && details->uia.status == UiaLookupRecord::Status::skipped) record.window.remote_session = true;
    record.capture = std::move(details->capture);
    record.click_pct = details->click_pct;
    record.element = std::move(details->element);
    record.element_pct = details->element_pct;
    record.uia = std::move(details->uia);
    record.screenshot_ms = details->screenshot_ms;
    record.queue_delay_ms = handling_tick - click.tick;
    if (detail) record.title_bar_button = record_title_bar_button(detail->title_bar_button);
    record.filter_button = details->filter_button;
    record.window_gone = details->window_gone;
    record.menu_items = std::move(details->menu_items);
    record.menu_showing = details->menu_showing;

    std::optional<SpreadsheetPress> press;
    std::optional<CanvasStroke> stroke;
    if (click.button == capture_win32::kLeftButton) {
        press = begin_spreadsheet_press(record, w, now());
        stroke = begin_canvas_stroke(record, w, now());
    }
    if (feed) {
        const RecentClickResult result = record.element                                  ? RecentClickResult::element
                                         : framing.label || record.window.remote_session ? RecentClickResult::unreadable
                                                                                         : RecentClickResult::none;
        std::optional<std::string> cell;
        if (press && !press->handle_grab) cell = press->cell;
        feed->with([&](ClickFeed& log) { set_recent_click_result(log, click.tick, result, record.element, cell); });
    }

    if (shell_surface && record.element && is_own_taskbar_button(record.element->name)) {
        previous_click_.reset();
        return;
    }

    {
        auto machine = inputs_.state.lock();
        machine->count_step();
        machine->last_click_id = click.sequence;
        machine->touch_warned = false;
        if (const auto* degraded = machine->state.get_if<RecordingState::Degraded>();
            degraded && degraded->reason.is<DegradedReason::TouchTapsUnrecorded>())
            (void)machine->recover();
    }
    flush_navigation_candidate();
    held_press_.reset();
    pending_stroke_ = std::move(stroke);

    send(std::move(record), std::move(details->screenshot));
    previous_click_ = click;
    pending_press_ = std::move(press);
    note_click_recorded(shell_surface);
}

}  // namespace pavix::capture
