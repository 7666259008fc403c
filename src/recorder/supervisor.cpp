#include "recorder/supervisor.h"

#include <exception>
#include <mutex>
#include <utility>

#include "pavix/capture-win32/input.h"
#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/parse.h"
#include "pavix/json/value.h"
#include "pavix/platform/win32/clock.h"
#include "recorder/commands/recorder_bar.h"

namespace pavix::app {

namespace {

using capture::DegradedReason;
using capture::RecordingState;

constexpr std::string_view kSupervisorLog = "zuvrak_pavix_lib::recorder::recording";
constexpr std::chrono::milliseconds kFailurePauseUnit{100};
constexpr std::chrono::milliseconds kDeleteRetryPause{400};

struct BarPositionCell {
    std::mutex mutex;
    std::optional<std::pair<std::int32_t, std::int32_t>> position;
};

BarPositionCell& bar_position_cell() {
    static BarPositionCell cell;
    return cell;
}

const platform::Clock& clock_of(const CaptureSession& session) {
    return session.clock ? *session.clock : win32::input_clock();
}

// Records a failed run: the state table, missedCount + 1, capturing to
// match, then the "missed" and "state" records.
void record_worker_failure(CaptureSession& session, JournalSink& sink) {
    capture::MissedRecord missed{.count = 1};
    capture::StateRecord state;
    bool capturing = false;
    {
        auto machine = session.inputs.state.lock();
        state.tick_ms = clock_of(session).tick_count();
        machine->missed_count = machine->missed_count == UINT64_MAX ? UINT64_MAX : machine->missed_count + 1;
        missed.after_id = machine->last_click_id;
        const RecordingState& now = machine->state;
        if (now.is_capturing()) {
            machine->state = RecordingState::Degraded{DegradedReason::WorkerRestarted{}};
            state.state = "degraded";
            state.reason = "capture worker panicked and was restarted";
        } else if (now.is<RecordingState::Paused>()) {
            state.state = "paused";
            state.reason = "capture worker restarted; the user-paused recording remains paused";
        } else if (now.is<RecordingState::Stopping>()) {
            state.state = "stopping";
            state.reason = "capture worker panicked while stopping";
        } else {
            state.state = "idle";
            state.reason = "capture worker panicked";
        }
        capturing = machine->state.is_capturing();
        session.inputs.input->capturing.exchange(capturing);
    }
    sink.send_fact(capture::CaptureRecord{missed}, std::nullopt);
    sink.send_fact(capture::CaptureRecord{std::move(state)}, std::nullopt);
}

void delete_discarded_folder(const CaptureSession& session) {
    for (int attempt = 1;; ++attempt) {
        auto removed = session.fs->remove_folder_all(session.session.folder);
        if (removed || removed.error().kind() == library::IoErrorKind::not_found) return;
        if (attempt >= kDiscardDeleteAttempts) {
            framework::logger(kSupervisorLog)
                ->warn("A discarded recording couldn't be deleted: {}", removed.error().text());
            return;
        }
        platform::sleep_for(clock_of(session), kDeleteRetryPause);
    }
}

void end_recording(CaptureSession& session, JournalSink& sink) {
    framework::App& app = *session.app;
    auto& input = *session.inputs.input;
    input.capturing.exchange(false);

    if (session.key_thread) {
        session.key_thread->stop->store(true);
        try {
            session.key_thread->thread.join();
        } catch (...) {
        }
        session.key_thread.reset();
    }
    if (auto& keys = session.inputs.key_thread) {
        while (auto message = keys->records.try_receive()) {
            capture::PipelineFact fact = std::move(*message);
            const std::string_view kind = fact.record.kind();
            bool keep = kind == "missed" || kind == "state";
            if (!keep) {
                const auto tick = fact.record.tick();
                keep = tick && session.inputs.state.lock()->tick_is_recorded(*tick);
            }
            if (!keep) continue;
            session.inputs.state.lock()->count_step();
            sink.send_fact(std::move(fact.record), std::move(fact.screenshot));
        }
    }

    if (auto context = sink.finish()) {
        flush_missed_facts(*context);
    } else {
        framework::logger(kSupervisorLog)->error("The journal writer stopped; later steps were not saved.");
        auto machine = session.inputs.state.lock();
        if (machine->state.is_capturing())
            machine->state = RecordingState::Degraded{DegradedReason::StorageWriteFailed{}};
    }
    {
        auto machine = session.inputs.state.lock();
        if (machine->state.is<RecordingState::Stopping>()) (void)machine->transition_finish_stopping();
    }
    if (!write_stopped_marker(session.session.folder, *session.fs))
        emit_recorder_error(app, {"journalWriteFailed", "Could not mark the recording as stopped."});

    bool discarded = false;
    std::optional<capture_win32::InputSource> source;
    {
        RecorderCore& core = *session.recorder.core;
        std::scoped_lock lock(core.mutex);
        discarded = session.discard->load();
        core.inner.keyboard_registered = false;
        if (discarded && core.inner.session && core.inner.session->id == session.session.id) core.inner.session.reset();
        source = std::move(core.inner.input_source_handle);
        core.inner.input_source_handle.reset();
    }
    if (source) {
        capture_win32::stop_input_source(*source);
        capture_win32::release_input_source(*source);
    }
    if (discarded) delete_discarded_folder(session);

    const RecorderStatus status = recorder_status_snapshot(*session.recorder.core);
    publish_recorder_status(app, status);
    json::Object finished;
    finished.insert_or_assign("sessionId", json::Value(session.session.id));
    finished.insert_or_assign("snapshot", *json::parse_json_value(serialize_recorder_status(status)));
    finished.insert_or_assign("title", json::Value(session.title));
    emit_json_event(app, "recorder:finished", json::Value(std::move(finished)));
    if (framework::Window* bar = app.window("recorder-bar")) hide_recorder_bar(*bar);
}

}  // namespace

std::optional<std::pair<std::int32_t, std::int32_t>> remembered_bar_position() {
    std::scoped_lock lock(bar_position_cell().mutex);
    return bar_position_cell().position;
}

void hide_recorder_bar(framework::Window& bar) {
    const auto held = hold_bar_placements();
    if (const auto position = bar.outer_position()) {
        std::scoped_lock lock(bar_position_cell().mutex);
        bar_position_cell().position = std::pair{position->x, position->y};
    }
    (void)bar.hide();  // a refused hide is ignored
}

bool write_stopped_marker(const std::filesystem::path& folder, library::FileSystem& fs) {
    auto file = fs.create_new(folder / ".stopped");
    if (!file) return false;
    const bool synced = (*file)->sync().has_value();
    const bool closed = (*file)->close().has_value();
    return synced && closed;
}

void supervise_capture_worker(CaptureSession session) {
    framework::App& app = *session.app;
    JournalContext context =
        make_journal_context(app, session.session, session.inputs.state, session.mouse_source_is_hook);
    context.fs = session.fs;
    context.clock = session.clock;
    auto sink = std::make_shared<JournalSink>(
        start_journal_writer(std::move(context), session.session.pending_facts, session.spawn_writer));
    session.inputs.sink = sink;

    int failures = 0;
    while (true) {
        bool failed = false;
        try {
            session.run_pipeline(session.inputs);
        } catch (...) {
            failed = true;
        }
        if (!failed) break;
        framework::logger(kSupervisorLog)->error("The capture worker panicked; restarting its loop.");
        record_worker_failure(session, *sink);
        if (session.inputs.stop->load()) break;
        if (failures >= kWorkerFailuresAllowed - 1) {
            framework::logger(kSupervisorLog)->error("The capture worker kept failing; stopping the recording.");
            (void)session.inputs.state.lock()->transition_stop(clock_of(session).tick_count());
            session.inputs.input->capturing.exchange(false);
            emit_recorder_error(app, {"workerFailed", "Recording stopped because capture kept failing."});
            break;
        }
        ++failures;
        platform::sleep_for(clock_of(session), kFailurePauseUnit * (1 << failures));
    }
    // Raised in every case, so the bar's watchdog ends with this recording.
    session.inputs.stop->store(true);
    session.inputs.sink.reset();
    end_recording(session, *sink);
}

void capture_worker_main(CaptureSession session) {
    const std::shared_ptr<RecorderCore> core = session.recorder.core;
    const std::shared_ptr<std::atomic<bool>> ended = session.ended;
    supervise_capture_worker(std::move(session));
    {
        std::scoped_lock lock(core->mutex);
        ended->store(true);
    }
    core->worker_ended.notify_all();
}

}  // namespace pavix::app
