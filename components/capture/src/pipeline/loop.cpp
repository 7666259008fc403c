// The frame of the capture pipeline: the start of a run, the order of one
// pass, the unseen-input poll, the health checks and the end of a run.

#include <utility>

#include "pavix/base/saturating.h"
#include "pavix/capture-win32/focus.h"
#include "pavix/platform/win32.h"
#include "pipeline/pipeline_run.h"

namespace pavix::capture {

namespace {

using namespace std::chrono_literals;

constexpr auto kIdleSleep = 4ms;
constexpr auto kUnseenInputEvery = 20ms;
constexpr auto kSystemChecksEvery = 250ms;
constexpr auto kHealthSampleEvery = 250ms;
constexpr std::int32_t kUnseenInputSlackMs = 100;
constexpr win32::USHORT kPageGeneric = 0x01;
constexpr win32::USHORT kUsageMouse = 0x02;

std::optional<win32::POINT> cursor_position() {
    win32::POINT point{};
    if (!win32::GetCursorPos(&point)) return std::nullopt;
    return point;
}

std::optional<Tick> system_last_input() {
    win32::LASTINPUTINFO info;
    if (!win32::GetLastInputInfo(&info)) return std::nullopt;
    return info.dwTime;
}

bool same_point(const std::optional<win32::POINT>& a, const std::optional<win32::POINT>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x == b->x && a->y == b->y);
}

// The latest of two optional ticks, by their wrapping difference.
std::optional<Tick> later_tick(std::optional<Tick> a, std::optional<Tick> b) {
    if (!a) return b;
    if (!b) return a;
    return tick_difference(*b, *a) > 0 ? b : a;
}

// Whether the input layer's registration of the mouse is still in force, read
// from a list of `count` registrations; nothing when the list grew meanwhile.
enum class RegistrationRead { intact, lost, grew };

RegistrationRead read_registrations(win32::HWND target) {
    win32::UINT count = 0;
    if (win32::GetRegisteredRawInputDevices(nullptr, &count, sizeof(win32::RAWINPUTDEVICE)) != 0 || count == 0)
        return RegistrationRead::lost;
    std::vector<win32::RAWINPUTDEVICE> devices(count);
    const win32::UINT got = win32::GetRegisteredRawInputDevices(devices.data(), &count, sizeof(win32::RAWINPUTDEVICE));
    if (got == win32::UINT(-1))
        return win32::GetLastError() == win32::ERROR_INSUFFICIENT_BUFFER ? RegistrationRead::grew
                                                                         : RegistrationRead::lost;
    if (got == 0) return RegistrationRead::lost;
    for (win32::UINT i = 0; i < got && i < devices.size(); ++i) {
        const auto& d = devices[i];
        if (d.usUsagePage == kPageGeneric && d.usUsage == kUsageMouse && (d.dwFlags & win32::RIDEV_INPUTSINK) != 0 &&
            d.hwndTarget == target)
            return RegistrationRead::intact;
    }
    return RegistrationRead::lost;
}

}  // namespace

PipelineRun::PipelineRun(PipelineInputs& inputs)
    : inputs_(inputs), input_(*inputs.input), clock_(win32::input_clock()) {
    own_pid = win32::GetCurrentProcessId();
    double_click_ms = win32::GetDoubleClickTime();
    double_click_half_x = win32::GetSystemMetrics(win32::SM_CXDOUBLECLK) / 2;
    double_click_half_y = win32::GetSystemMetrics(win32::SM_CYDOUBLECLK) / 2;
    missed_baseline_ = input_.missed_clicks.load();
    movement_baseline_ = input_.mouse_moves.load();
    cursor_baseline_ = cursor_position();
    last_input_baseline_ = system_last_input();
    health_due_ = now();
    system_checks_due_ = health_due_;
    inputs_.state.lock()->touch_taps_seen = input_.unrecorded_touches.load();
    run_start_ = now();
    origin_poll_due_ = run_start_;
    unseen_input_due_ = run_start_;
}

PipelineRun::Instant PipelineRun::now() const { return clock_.now(); }

void PipelineRun::send(CaptureRecord record, std::optional<ScreenshotPixels> screenshot) {
    if (inputs_.sink) inputs_.sink->send_fact(std::move(record), std::move(screenshot));
}

void PipelineRun::send_state(std::string state, std::string reason, Tick tick) {
    send(StateRecord{std::move(state), std::move(reason), tick});
}

PipelineRun::PassEnd PipelineRun::pass() {
    if (now() >= unseen_input_due_) poll_unseen_input();
    while (auto change = capture_win32::pop_foreground_change(input_)) handle_foreground_change(*change);
    if (now() >= system_checks_due_) system_checks();
    poll_page_origin();
    drags_phase();
    field_input();
    key_thread_records();
    missed_clicks();
    input_health();
    if (pending_app_switch_ && now() >= pending_app_switch_->deadline) flush_pending_app_switch();
    if (auto click = capture_win32::pop_click_notice(input_)) {
        last_taken_click_id_ = click->sequence;
        if (inputs_.click_phase)
            inputs_.click_phase(*this, *click);
        else
            handle_click(*click);
        return PassEnd::click_handled;
    }
    if (inputs_.stop && inputs_.stop->load()) {
        end_of_run();
        return PassEnd::ended;
    }
    queue_drained_recovery();
    return PassEnd::idle;
}

void run_capture_pipeline(PipelineInputs& inputs) {
    PipelineRun run(inputs);
    const platform::Clock& clock = win32::input_clock();
    for (;;) {
        switch (run.pass()) {
            case PipelineRun::PassEnd::ended:
                return;
            case PipelineRun::PassEnd::idle:
                platform::sleep_for(clock, kIdleSleep);
                break;
            case PipelineRun::PassEnd::click_handled:
                break;
        }
    }
}

// --- Unseen input ---------------------------------------------------------------------

void PipelineRun::update_unseen_input() {
    const auto system = system_last_input();
    if (!system) return;
    std::optional<Tick> latest = later_tick(input_.last_click_tick.load(), input_.last_mouse_tick.load());
    if (input_.unrecorded_touches.load() != 0) latest = later_tick(latest, input_.last_unrecorded_touch_tick.load());
    if (latest && tick_difference(*system, *latest) <= kUnseenInputSlackMs) return;
    if (!last_unseen_input_ || tick_difference(*system, *last_unseen_input_) > 0) last_unseen_input_ = *system;
}

void PipelineRun::poll_unseen_input() {
    unseen_input_due_ = now() + kUnseenInputEvery;
    update_unseen_input();
}

// --- System checks ----------------------------------------------------------------------

bool PipelineRun::registration_lost() const {
    if (input_.mouse_source_is_hook.load()) return false;
    const win32::HWND target = inputs_.message_window ? inputs_.message_window() : win32::HWND{};
    if (!target) return true;
    RegistrationRead read = read_registrations(target);
    if (read == RegistrationRead::grew) read = read_registrations(target);
    return read != RegistrationRead::intact;
}

void PipelineRun::system_checks() {
    system_checks_due_ = now() + kSystemChecksEvery;
    const bool desktop_default = capture_win32::input_desktop_is_default();
    const bool lost = registration_lost();
    std::vector<CaptureRecord> records;

    // The elevated window in front.
    std::optional<capture_win32::WindowInfo> window = capture_win32::foreground_window_info();
    if (window && window->pid == own_pid) window.reset();
    const bool elevated = window && window->elevation == capture_win32::Elevation::Elevated;
    const bool unchanged = window && foreground_memory_ && window->title == foreground_memory_->title &&
                           window->pid == foreground_memory_->pid && elevated == foreground_memory_->elevated;
    if (!unchanged) {
        if (elevated) {
            if (inputs_.state.lock()->state.is_capturing())
                records.emplace_back(StateRecord{"elevatedWindow", window->title, win32::GetTickCount()});
        } else if (foreground_memory_ && foreground_memory_->elevated) {
            records.emplace_back(StateRecord{"elevatedWindowCleared", "", win32::GetTickCount()});
        }
        foreground_memory_.reset();
        if (window) foreground_memory_ = ForegroundMemory{window->title, window->pid, elevated};
    }

    {
        auto machine = inputs_.state.lock();
        const Tick tick = win32::GetTickCount();
        const bool active = machine->state.is_capturing();
        const auto* paused = machine->state.get_if<RecordingState::Paused>();
        if (!desktop_default && active) {
            (void)machine->transition_pause(PauseReason::LockScreen{}, tick);
            if (!machine->state.is_capturing()) {
                input_.capturing.exchange(false);
                records.emplace_back(StateRecord{"paused", "The secure desktop is active", tick});
            }
        } else if (desktop_default && paused &&
                   (paused->reason.is<PauseReason::LockScreen>() || paused->reason.is<PauseReason::Uac>())) {
            (void)machine->transition_resume(tick);
            if (machine->state.is_capturing()) {
                input_.capturing.exchange(true);
                records.emplace_back(StateRecord{"recording", "The secure desktop closed", tick});
            }
        } else if (desktop_default && lost && active) {
            (void)machine->transition_pause(PauseReason::InputStopped{"Raw Input registration was replaced"}, tick);
            input_.capturing.exchange(false);
            records.emplace_back(
                StateRecord{"paused", "Raw Input registration was replaced. Resume to try again.", tick});
        }

        const std::uint64_t reports = input_.unrecorded_touches.load();
        const Tick touch_tick = win32::GetTickCount();
        if (machine->state.is_capturing()) {
            const std::uint64_t n = reports > machine->touch_taps_seen ? reports - machine->touch_taps_seen : 0;
            machine->touch_taps_seen = reports;
            const std::uint64_t previous = machine->last_click_id_at_touch_check;
            machine->last_click_id_at_touch_check = machine->last_click_id;
            if (n >= 5 && machine->last_click_id == previous && !machine->touch_warned) {
                machine->touch_warned = true;
                machine->count_step();
                machine->state = RecordingState::Degraded{DegradedReason::TouchTapsUnrecorded{n}};
                records.emplace_back(TouchRecord{n, touch_tick});
            }
        } else {
            machine->touch_taps_seen = reports;
        }
    }
    for (auto& record : records) send(std::move(record));
}

// --- Missed clicks, input health, recovery -------------------------------------------

void PipelineRun::missed_clicks() {
    const std::uint64_t m = input_.missed_clicks.load();
    if (m <= missed_baseline_) return;
    const std::uint64_t n = m - missed_baseline_;
    {
        auto machine = inputs_.state.lock();
        machine->count_missed(n);
        machine->count_step();
        (void)machine->degrade(DegradedReason::QueueOverflow{n});
    }
    send(MissedRecord{n, last_taken_click_id_});
    if (inputs_.state.lock()->state.is<RecordingState::Degraded>())
        send_state("degraded", std::to_string(n) + " clicks were missed because the queue was full",
                   win32::GetTickCount());
    missed_baseline_ = m;
}

void PipelineRun::input_health() {
    const bool active = inputs_.state.lock()->state.is_capturing();
    if (active && !was_active_) {
        movement_baseline_ = input_.mouse_moves.load();
        cursor_baseline_ = cursor_position();
        last_input_baseline_ = system_last_input();
        health_due_ = now();
        quiet_since_.reset();
        input_loss_warned_ = false;
    }
    was_active_ = active;
    if (now() < health_due_) return;
    health_due_ = now() + kHealthSampleEvery;
    const std::uint64_t movement = input_.mouse_moves.load();
    const auto cursor = cursor_position();
    const auto last_input = system_last_input();
    const bool moved = movement != movement_baseline_;
    const bool cursor_moved = !same_point(cursor, cursor_baseline_);
    const bool input_changed = last_input != last_input_baseline_;
    if (moved) {
        quiet_since_.reset();
        input_loss_warned_ = false;
    } else if (cursor_moved && input_changed) {
        if (!quiet_since_) quiet_since_ = now();
        if (!input_loss_warned_ && now() - *quiet_since_ >= inputs_.config.input_loss_after) {
            input_loss_warned_ = true;
            const Tick tick = win32::GetTickCount();
            bool paused = false;
            {
                auto machine = inputs_.state.lock();
                if (machine->state.is_capturing()) {
                    (void)machine->transition_pause(PauseReason::InputStopped{"Mouse input stopped arriving"}, tick);
                    paused = true;
                }
            }
            if (paused) {
                input_.capturing.exchange(false);
                send_state("paused", "Clicks stopped arriving. Resume to try the input source again.", tick);
            }
        }
    }
    movement_baseline_ = movement;
    cursor_baseline_ = cursor;
    last_input_baseline_ = last_input;
}

void PipelineRun::queue_drained_recovery() {
    if (input_.missed_clicks.load() != missed_baseline_) return;
    bool recovered = false;
    {
        auto machine = inputs_.state.lock();
        const auto* degraded = machine->state.get_if<RecordingState::Degraded>();
        if (degraded && (degraded->reason.is<DegradedReason::QueueOverflow>() ||
                         degraded->reason.is<DegradedReason::WorkerRestarted>() ||
                         degraded->reason.is<DegradedReason::CaptureFailed>()))
            recovered = machine->recover();
    }
    if (recovered) send_state("recovered", "the click queue has drained", win32::GetTickCount());
}

// --- End of a run --------------------------------------------------------------------------

void PipelineRun::end_of_run() {
    flush_pending_app_switch();
    flush_double_fill();
    flush_navigation_candidate();
    pending_press_.reset();
    held_press_.reset();
    pending_stroke_.reset();
    field_shot_.reset();
}

}  // namespace pavix::capture
