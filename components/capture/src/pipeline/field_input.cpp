// Field input and the key thread's records: the "input" records of the
// focus handler, with the screenshot taken when the field got focus, and
// the typing, keys and command records of the key thread, each let through
// only when it belongs to the recorded time.

#include <algorithm>
#include <utility>

#include "pavix/base/ascii.h"
#include "pavix/capture/programs.h"
#include "pavix/capture/uia/readable.h"
#include "pipeline/pipeline_run.h"

namespace pavix::capture {

namespace {

// Whether an edit seen at `seen`, in a field focused at `focused`, belongs to
// the recording: not before the restart point, not touching any pause.
bool edit_is_recorded(const CaptureStateMachine& machine, Tick seen, Tick focused) {
    if (!machine.tick_is_after_restart(seen) || !machine.tick_is_after_restart(focused)) return false;
    if (machine.tick_is_inside_pause(seen)) return false;
    const RecordingState& state = machine.state;
    if (state.is<RecordingState::Idle>()) return false;
    if (const auto* paused = state.get_if<RecordingState::Paused>();
        paused && tick_difference(seen, paused->paused_at) > 0)
        return false;
    if (const auto* stopping = state.get_if<RecordingState::Stopping>();
        stopping && tick_difference(seen, stopping->stopped_at) > 0)
        return false;
    // A pause during the edit: it began by the time the value was seen and
    // ended after the field got focus.
    if (std::ranges::any_of(machine.pause_log, [&](const PauseSpan& span) {
            return tick_difference(span.paused_at, seen) <= 0 && tick_difference(span.resumed_at, focused) >= 0;
        }))
        return false;
    return !(machine.pending_pause_since && tick_difference(seen, *machine.pending_pause_since) >= 0);
}

}  // namespace

void PipelineRun::field_input() {
    auto focused = inputs_.focused_field->with(
        [](std::optional<LastFieldWindow>& cell) { return std::exchange(cell, std::nullopt); });
    if (focused) {
        field_shot_.reset();
        if (auto shot = capture_window_screenshot(inputs_.config, inputs_.state, focused->window))
            field_shot_ = FieldShot{std::move(*shot), focused->focused_at, std::move(focused->window)};
    }

    while (auto edit = inputs_.field_edits.try_receive()) {
        InputRecord& record = edit->input;
        if (!edit_is_recorded(*inputs_.state.lock(), record.tick_ms, edit->focused_at)) continue;
        if (edit->pid == own_pid || edit->window_pid == own_pid) continue;
        const std::optional<std::string> name = capture_win32::process_exe_name(edit->pid);
        if (!name && !edit->exe) continue;
        {
            auto machine = inputs_.state.lock();
            const auto& excluded = machine->excluded_apps;
            if ((name && std::ranges::find(excluded, base::to_ascii_lower(*name)) != excluded.end()) ||
                (edit->exe && exe_in_list(excluded, *edit->exe)))
                continue;
            machine->count_step();
        }
        flush_navigation_candidate();
        std::optional<ScreenshotPixels> pixels;
        if (field_shot_ && field_shot_->focus_tick == edit->focused_at) {
            FieldShot shot = *std::exchange(field_shot_, std::nullopt);
            const PxRect& rect = shot.screenshot.rect;
            record.id = ++inputs_.input_record_ids;
            record.window = build_record_window(shot.window);
            record.capture = build_record_capture(shot.screenshot, inputs_.config.monitor_scope);
            record.element_pct.reset();
            if (record.element.bounds) record.element_pct = box_percent(*record.element.bounds, rect);
            pixels = ScreenshotPixels{std::move(shot.screenshot.pixels), shot.screenshot.width, shot.screenshot.height};
        }
        send(std::move(record), std::move(pixels));
    }
}

void PipelineRun::key_thread_records() {
    if (!inputs_.key_thread) return;
    bool navigation_flush_due = true;
    while (auto fact = inputs_.key_thread->records.try_receive()) {
        if (const auto tick = fact->record.tick(); tick && !inputs_.state.lock()->tick_is_recorded(*tick)) continue;
        inputs_.state.lock()->count_step();
        if (navigation_flush_due) flush_navigation_candidate();
        send(std::move(fact->record), std::move(fact->screenshot));
        navigation_flush_due = false;
    }
}

}  // namespace pavix::capture
