// The capture-worker supervisor with an injected pipeline that fails, on a
// ManualClock: the failure records, the back-off, the give-up and the end of
// a recording.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "pavix/capture-win32/input.h"
#include "pavix/json/parse.h"
#include "recorder/supervisor.h"
#include "journal_fixture.h"
#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

class SupervisorTest : public SessionTest {
protected:
    ~SupervisorTest() override {
        if (worker_.joinable()) worker_.join();
    }

    // A capture session of "s1" over a fresh folder whose pipeline fails
    // `failures` times, then returns once the stop flag is raised.
    CaptureSession session_with(int failures) {
        folder_ = make_session("s1");
        hold_session("s1", RecordingState::Recording{}, folder_);
        CaptureSession session;
        session.app = app_.get();
        session.recorder = services_.recorder;
        session.session = *services_.recorder.core->inner.session;
        session.title = "Order a laptop";
        session.inputs.input = capture_win32::input_shared();
        session.inputs.input->capturing = true;
        session.inputs.state = services_.recorder.core->inner.state_machine;
        session.clock = &clock_;
        stop_ = session.inputs.stop;
        session.run_pipeline = [this, failures](capture::PipelineInputs& inputs) {
            if (runs_.fetch_add(1) < failures) throw std::runtime_error("boom");
            while (!inputs.stop->load()) std::this_thread::yield();
        };
        return session;
    }
    void run(CaptureSession session) {
        worker_ = std::thread([s = std::move(session)]() mutable { supervise_capture_worker(std::move(s)); });
    }
    // Waits for the supervisor's back-off and answers how long it is.
    std::chrono::milliseconds next_pause() {
        EXPECT_TRUE(clock_.wait_for_waiters(1));
        const auto deadline = clock_.earliest_deadline();
        if (!deadline) return std::chrono::milliseconds(-1);
        const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock_.now());
        clock_.advance(pause);
        return pause;
    }
    std::vector<std::string> journal_kinds() {
        std::vector<std::string> kinds;
        for (const auto& name : folder_names(folder_ / "events")) {
            const auto entry = json::parse_json_value(read_text_file(folder_ / "events" / name));
            kinds.push_back(std::string(*entry->find("record")->find("kind")->as_str()));
        }
        return kinds;
    }
    RecordingState state() { return services_.recorder.core->inner.state_machine.lock()->state; }

    platform::ManualClock clock_;
    fs::path folder_;
    std::atomic<int> runs_{0};
    capture::StopFlag stop_;
    std::thread worker_;
};

TEST_F(SupervisorTest, FiveFailuresBackOffThenStopTheRecording) {
    services_.recorder.core->inner.state_machine.lock()->last_click_id = 77;
    run(session_with(5));
    for (const int expected : {200, 400, 800, 1600}) EXPECT_EQ(next_pause().count(), expected);
    worker_.join();

    EXPECT_EQ(runs_.load(), 5);
    EXPECT_TRUE(state().is<RecordingState::Idle>());
    EXPECT_EQ(services_.recorder.core->inner.state_machine.lock()->missed_count, 5u);
    EXPECT_TRUE(stop_->load()) << "the watchdog ends with this recording";
    EXPECT_TRUE(fs::exists(folder_ / ".stopped"));
    const auto kinds = journal_kinds();
    ASSERT_EQ(kinds.size(), 10u);
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], i % 2 == 0 ? "missed" : "state");
    const auto first = json::parse_json_value(read_text_file(folder_ / "events" / folder_names(folder_ / "events")[0]));
    EXPECT_EQ(first->find("record")->find("afterId")->as_u64(), 77u);
    const auto second = json::parse_json_value(read_text_file(folder_ / "events" / folder_names(folder_ / "events")[1]));
    EXPECT_EQ(second->find("record")->find("reason")->as_str(), "capture worker panicked and was restarted");

    EXPECT_EQ(payloads("recorder:error"),
              std::vector<std::string>{
                  R"({"code":"workerFailed","message":"Recording stopped because capture kept failing."})"});
    const auto names = event_names();
    const auto finished = std::ranges::find(names, "recorder:finished");
    ASSERT_NE(finished, names.end());
    const auto lines = log_lines();
    EXPECT_EQ(std::ranges::count(lines, "[ERROR][zuvrak_pavix_lib::recorder::recording] The capture worker panicked; "
                                        "restarting its loop."),
              5);
    EXPECT_EQ(std::ranges::count(lines, "[ERROR][zuvrak_pavix_lib::recorder::recording] The capture worker kept "
                                        "failing; stopping the recording."),
              1);
}

TEST_F(SupervisorTest, AStopDuringAFailureEndsWithoutPauseOrGiveUp) {
    auto session = session_with(1);
    session.inputs.stop->store(true);
    services_.recorder.core->inner.state_machine.lock()->state = RecordingState::Stopping{3};
    run(std::move(session));
    worker_.join();
    EXPECT_EQ(runs_.load(), 1);
    EXPECT_TRUE(state().is<RecordingState::Idle>());
    EXPECT_TRUE(payloads("recorder:error").empty());
    EXPECT_EQ(journal_kinds(), (std::vector<std::string>{"missed", "state"}));
}

TEST_F(SupervisorTest, TheEndFinishesTheStopAndSortsTheFinishedPayload) {
    auto session = session_with(0);
    run(std::move(session));
    EXPECT_TRUE(services_.recorder.core->inner.state_machine.lock()->transition_stop(5).has_value());
    stop_->store(true);
    worker_.join();
    EXPECT_TRUE(state().is<RecordingState::Idle>());
    EXPECT_TRUE(fs::exists(folder_ / ".stopped"));
    const auto names = event_names();
    const auto last_state = std::ranges::find(names.rbegin(), names.rend(), "recorder:state");
    const auto finished = std::ranges::find(names, "recorder:finished");
    ASSERT_NE(finished, names.end());
    EXPECT_LT(std::distance(names.begin(), last_state.base()), std::distance(names.begin(), finished) + 1);
    const std::string payload = payloads("recorder:finished").at(0);
    EXPECT_EQ(payload.find(R"({"sessionId":"s1","snapshot":{)"), 0u) << payload;
    EXPECT_NE(payload.find(R"("title":"Order a laptop"})"), std::string::npos) << payload;
}

TEST_F(SupervisorTest, AMarkerAlreadyThereIsReportedAndTheEndGoesOn) {
    auto session = session_with(0);
    write_text_file(folder_ / ".stopped", "");
    run(std::move(session));
    stop_->store(true);
    worker_.join();
    EXPECT_EQ(payloads("recorder:error"),
              std::vector<std::string>{
                  R"({"code":"journalWriteFailed","message":"Could not mark the recording as stopped."})"});
    EXPECT_EQ(payloads("recorder:finished").size(), 1u);
}

TEST_F(SupervisorTest, ADiscardedRecordingIsDeletedAndFinishesWithoutASession) {
    auto session = session_with(0);
    services_.recorder.core->inner.discard_requested = true;
    run(std::move(session));
    stop_->store(true);
    worker_.join();
    EXPECT_FALSE(fs::exists(folder_));
    const auto payload = json::parse_json_value(payloads("recorder:finished").at(0));
    EXPECT_EQ(payload->find("sessionId")->as_str(), "s1");
    EXPECT_TRUE(payload->find("snapshot")->find("sessionId")->is_null());
    EXPECT_FALSE(services_.recorder.core->inner.session.has_value());
}

TEST_F(SupervisorTest, AWriterThatCannotStartStillJournalsDirectly) {
    auto session = session_with(1);
    session.spawn_writer = [](std::string, std::size_t, std::function<void()>)
        -> std::expected<platform::NamedThread, std::error_code> {
        return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    run(std::move(session));
    EXPECT_EQ(next_pause().count(), 200);
    while (runs_.load() < 2) std::this_thread::yield();
    stop_->store(true);
    worker_.join();
    EXPECT_EQ(journal_kinds(), (std::vector<std::string>{"missed", "state"}));
}

}  // namespace
}  // namespace pavix::app::testing
