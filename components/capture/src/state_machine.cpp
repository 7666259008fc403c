#include "pavix/capture/state_machine.h"

#include <algorithm>
#include <charconv>

#include "pavix/base/saturating.h"
#include "pavix/base/utf.h"
#include "pavix/text/unicode.h"

namespace pavix::capture {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// clang 16 (the fuzz builds) does not deduce an aggregate's arguments by itself.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Name("text"), the text quoted as the debug texts quote it.
std::string with_quoted_text(std::string_view name, std::string_view text) {
    std::string out(name);
    out += "(\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = base::decode_utf8(text, pos).value_or(base::kReplacementCharacter);
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (text::is_printable(c)) {
                    base::append_utf8(out, c);
                } else {
                    char hex[8];
                    const auto end = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16).ptr;
                    out += "\\u{";
                    out.append(hex, end);
                    out += '}';
                }
        }
    }
    out += "\")";
    return out;
}

std::string_view operation_sentence(TransitionOperation operation) {
    switch (operation) {
        case TransitionOperation::start:
            return "cannot start recording from state: ";
        case TransitionOperation::pause:
            return "cannot pause from state: ";
        case TransitionOperation::resume:
            return "cannot resume from state: ";
        case TransitionOperation::stop:
            return "cannot stop from state: ";
        case TransitionOperation::finish_stopping:
            return "cannot finish stopping from state: ";
    }
    return {};
}

}  // namespace

std::string to_string(const PauseReason& reason) {
    using R = PauseReason;
    return std::visit(Overloaded{
                          [](const R::User&) { return std::string("User"); },
                          [](const R::ExcludedApp& r) { return with_quoted_text("ExcludedApp", r.app); },
                          [](const R::LockScreen&) { return std::string("LockScreen"); },
                          [](const R::Uac&) { return std::string("Uac"); },
                          [](const R::InputStopped& r) { return with_quoted_text("InputStopped", r.detail); },
                          [](const R::IndicatorLost&) { return std::string("IndicatorLost"); },
                      },
                      reason.value);
}

std::string to_string(const DegradedReason& reason) {
    using R = DegradedReason;
    return std::visit(
        Overloaded{
            [](const R::QueueOverflow& r) { return "QueueOverflow { missed: " + std::to_string(r.missed) + " }"; },
            [](const R::TouchTapsUnrecorded& r) {
                return "TouchTapsUnrecorded { count: " + std::to_string(r.count) + " }";
            },
            [](const R::WorkerRestarted&) { return std::string("WorkerRestarted"); },
            [](const R::StorageWriteFailed&) { return std::string("StorageWriteFailed"); },
            [](const R::CaptureFailed& r) { return "CaptureFailed { event_id: " + std::to_string(r.event_id) + " }"; },
        },
        reason.value);
}

std::string to_string(const RecordingState& state) {
    using S = RecordingState;
    return std::visit(
        Overloaded{
            [](const S::Idle&) { return std::string("Idle"); },
            [](const S::Recording&) { return std::string("Recording"); },
            [](const S::Paused& s) {
                return "Paused { reason: " + to_string(s.reason) + ", paused_at: " + std::to_string(s.paused_at) + " }";
            },
            [](const S::Degraded& s) { return "Degraded { reason: " + to_string(s.reason) + " }"; },
            [](const S::Stopping& s) { return "Stopping { stopped_at: " + std::to_string(s.stopped_at) + " }"; },
        },
        state.value);
}

std::string TransitionError::message() const {
    std::string out(operation_sentence(operation));
    out += to_string(from);
    return out;
}

std::expected<void, TransitionError> CaptureStateMachine::transition_start() {
    if (!state.is<RecordingState::Idle>()) return std::unexpected(TransitionError{TransitionOperation::start, state});
    state = RecordingState::Recording{};
    pause_log.clear();
    pending_pause_since.reset();
    restart_tick.reset();
    step_count = 0;
    missed_count = 0;
    other_screen_clicks = 0;
    last_click_id = 0;
    touch_taps_seen = 0;
    last_click_id_at_touch_check = 0;
    touch_warned = false;
    keys_recorded = false;
    full_quality = false;
    waiting_for_keys = false;
    record_app_switches = true;
    return {};
}

std::expected<void, TransitionError> CaptureStateMachine::transition_pause(PauseReason reason, Tick tick) {
    if (!state.is_capturing()) return std::unexpected(TransitionError{TransitionOperation::pause, state});
    state = RecordingState::Paused{std::move(reason), tick};
    pending_pause_since = tick;
    return {};
}

std::expected<void, TransitionError> CaptureStateMachine::transition_resume(Tick tick) {
    const auto* paused = state.get_if<RecordingState::Paused>();
    if (paused == nullptr) return std::unexpected(TransitionError{TransitionOperation::resume, state});
    close_open_pause(tick, paused->reason.is<PauseReason::ExcludedApp>());
    state = RecordingState::Recording{};
    return {};
}

std::expected<void, TransitionError> CaptureStateMachine::transition_stop(Tick tick) {
    if (state.is<RecordingState::Idle>() || state.is<RecordingState::Stopping>()) {
        return std::unexpected(TransitionError{TransitionOperation::stop, state});
    }
    const auto* paused = state.get_if<RecordingState::Paused>();
    close_open_pause(tick, paused != nullptr && paused->reason.is<PauseReason::ExcludedApp>());
    state = RecordingState::Stopping{tick};
    return {};
}

std::expected<void, TransitionError> CaptureStateMachine::transition_finish_stopping() {
    if (!state.is<RecordingState::Stopping>()) {
        return std::unexpected(TransitionError{TransitionOperation::finish_stopping, state});
    }
    state = RecordingState::Idle{};
    return {};
}

void CaptureStateMachine::close_open_pause(Tick tick, bool excluded) {
    if (!pending_pause_since) return;
    pause_log.push_back(PauseSpan{*pending_pause_since, tick, excluded});
    pending_pause_since.reset();
}

void CaptureStateMachine::exclude_app_in_session(std::string_view exe_name) {
    const std::string_view trimmed = text::trim_white_space(exe_name);
    if (trimmed.empty()) return;
    std::string name = text::to_ascii_lower(trimmed);
    if (std::ranges::find(excluded_apps, name) != excluded_apps.end()) return;
    excluded_apps.push_back(std::move(name));
}

bool CaptureStateMachine::degrade(DegradedReason reason) {
    if (!state.is_capturing()) return false;
    state = RecordingState::Degraded{std::move(reason)};
    return true;
}

bool CaptureStateMachine::recover() {
    if (!state.is<RecordingState::Degraded>()) return false;
    state = RecordingState::Recording{};
    return true;
}

void CaptureStateMachine::count_step() noexcept { step_count = base::saturating_add<std::uint64_t>(step_count, 1); }

void CaptureStateMachine::count_missed(std::uint64_t clicks) noexcept {
    missed_count = base::saturating_add(missed_count, clicks);
}

void CaptureStateMachine::count_other_screen_click() noexcept {
    other_screen_clicks = base::saturating_add<std::uint64_t>(other_screen_clicks, 1);
}

void CaptureStateMachine::withdraw_step() noexcept { step_count = base::saturating_sub<std::uint64_t>(step_count, 1); }

bool CaptureStateMachine::tick_is_after_restart(Tick t) const noexcept {
    return !restart_tick || tick_difference(*restart_tick, t) < 0;
}

bool CaptureStateMachine::tick_is_inside_pause(Tick t, PauseKinds kinds) const noexcept {
    return std::ranges::any_of(pause_log, [&](const PauseSpan& span) {
        if (kinds == PauseKinds::not_excluded && span.excluded) return false;
        return tick_difference(t, span.paused_at) > 0 && tick_difference(span.resumed_at, t) > 0;
    });
}

bool CaptureStateMachine::tick_is_recorded(Tick t) const noexcept {
    if (!tick_is_after_restart(t) || tick_is_inside_pause(t)) return false;
    using S = RecordingState;
    return std::visit(Overloaded{
                          [](const S::Idle&) { return false; },
                          [](const S::Recording&) { return true; },
                          [](const S::Degraded&) { return true; },
                          [&](const S::Paused& s) { return tick_difference(t, s.paused_at) <= 0; },
                          [&](const S::Stopping& s) { return tick_difference(t, s.stopped_at) <= 0; },
                      },
                      state.value);
}

SharedStateMachine::SharedStateMachine() : inner_(std::make_shared<Inner>()) {}

LockedStateMachine SharedStateMachine::lock() const { return LockedStateMachine(inner_->mutex, inner_->machine); }

std::optional<std::vector<std::string>> active_excluded_apps(const SharedStateMachine* machine) {
    if (machine == nullptr) return std::vector<std::string>{};
    const auto locked = machine->lock();
    if (!locked->state.is_capturing()) return std::nullopt;
    return locked->excluded_apps;
}

}  // namespace pavix::capture
