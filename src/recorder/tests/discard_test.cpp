// Discarding a recording through the dispatcher: an ended one at once, a
// running one through its capture worker, which deletes only its own
// recording's folder and lets go only of its own session.

#include "recorder/commands/discard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "journal_fixture.h"
#include "pavix/capture-win32/input.h"
#include "pavix/json/parse.h"
#include "recorder/supervisor.h"
#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::PauseReason;
using capture::RecordingState;

class DiscardTest : public SessionTest {
protected:
    ~DiscardTest() override {
        release_.store(true);
        std::optional<platform::NamedThread> worker;
        {
            std::scoped_lock lock(core().mutex);
            worker = std::move(core().inner.capture_worker);
        }
        worker.reset();  // joins, the core's mutex free for the worker's end
        std::scoped_lock lock(core().mutex);
        core().inner.input_source_handle.reset();
    }

    RecorderCore& core() { return *services_.recorder.core; }
    RecordingState state() { return core().inner.state_machine.lock()->state; }
    std::optional<std::string> held() {
        std::scoped_lock lock(core().mutex);
        return core().inner.session_id();
    }
    std::string discarded_word(const std::string& status, std::string_view member) {
        const auto value = json::parse_json_value(status);
        const json::Value* found = value->find(member);
        return found->is_null() ? std::string("null") : std::string(*found->as_str());
    }

    // Recording "s1" in its folder, run by a capture worker whose pipeline
    // returns once stopped and the test lets it go.
    fs::path running_recording() {
        const fs::path folder = make_session("s1");
        hold_session("s1", RecordingState::Recording{}, folder);
        CaptureSession session;
        session.app = app_.get();
        session.recorder = services_.recorder;
        session.session = *core().inner.session;
        session.title = "Order a laptop";
        auto source = capture_win32::start_input_source(capture_win32::MouseSource::RawInput);
        EXPECT_TRUE(source.has_value());
        session.inputs.input = source->shared();
        session.inputs.input->capturing = true;
        session.inputs.state = core().inner.state_machine;
        session.clock = &clock_;
        session.run_pipeline = [this](capture::PipelineInputs& inputs) {
            while (!inputs.stop->load() || !release_.load()) std::this_thread::yield();
        };
        std::scoped_lock lock(core().mutex);
        core().inner.input_source_handle.emplace(std::move(*source));
        core().inner.capture_worker_stop = session.inputs.stop;
        core().inner.capture_worker_discard = session.discard;
        auto worker = platform::spawn_named_thread(
            "zuvrak-capture-worker", 0,
            [s = std::make_shared<CaptureSession>(std::move(session))] { supervise_capture_worker(std::move(*s)); });
        EXPECT_TRUE(worker.has_value());
        core().inner.capture_worker = std::move(*worker);
        return folder;
    }
    void let_the_worker_end() {
        release_.store(true);
        std::optional<platform::NamedThread> worker;
        {
            std::scoped_lock lock(core().mutex);
            worker = std::move(core().inner.capture_worker);
        }
        worker->join();
    }

    std::atomic<bool> release_{false};
};

TEST_F(DiscardTest, AnEndedRecordingLosesItsFolderAtOnce) {
    expect_error("recorder_discard", "{}", "noRecording", "There is no recording to discard.");

    const fs::path folder = make_session("s1");
    write_text_file(folder / "media" / "1.webp", "pixels");
    hold_session("s1", RecordingState::Idle{}, folder);
    {
        library::FaultyFileSystem failing;
        const library::ScopedDefaultFileSystem installed(failing);
        failing.fail_every(library::FsOp::remove);
        expect_error("recorder_discard", "{}", "storageError");
    }
    EXPECT_EQ(held(), "s1");
    EXPECT_TRUE(fs::exists(folder / "session.json"));
    EXPECT_TRUE(payloads("recorder:state").empty());

    expect_answer("recorder_discard", "{}",
                  R"({"state":"idle","reason":null,"sessionId":null,"stepCount":0,"missedCount":0,)"
                  R"("otherScreenClicks":0,"inputSource":"rawInput","keysRecorded":false,"waitingForKeys":false})");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(held(), std::nullopt);
    EXPECT_EQ(payloads("recorder:state").size(), 1u);
    expect_error("recorder_discard", "{}", "noRecording");

    // A folder already gone counts as deleted.
    hold_session("s2", RecordingState::Idle{}, recordings() / "s2");
    ASSERT_EQ(call("recorder_discard").kind, Answer::Kind::value);
    EXPECT_EQ(held(), std::nullopt);
}

TEST_F(DiscardTest, ARunningRecordingIsDeletedOnceItsWorkerEnds) {
    const fs::path folder = running_recording();
    set_state(RecordingState::Paused{PauseReason::User{}, 4});
    const Answer answer = call("recorder_discard");
    ASSERT_EQ(answer.kind, Answer::Kind::value) << answer.body;
    EXPECT_EQ(discarded_word(answer.body, "state"), "stopping");
    EXPECT_EQ(discarded_word(answer.body, "sessionId"), "s1");
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(*core().inner.capture_worker_stop);
    const auto stopped_at = state().get_if<RecordingState::Stopping>()->stopped_at;
    expect_error("recorder_discard", "{}", "invalidState",
                 "cannot stop from state: Stopping { stopped_at: " + std::to_string(stopped_at) + " }");

    let_the_worker_end();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(held(), std::nullopt);
    EXPECT_TRUE(state().is<RecordingState::Idle>());
    const auto finished = payloads("recorder:finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(discarded_word(finished[0], "sessionId"), "s1");
    EXPECT_EQ(discarded_word(payloads("recorder:state").back(), "state"), "idle");
}

TEST_F(DiscardTest, TheMarkStaysWithTheRecordingItWasGivenTo) {
    const fs::path discarded = running_recording();
    ASSERT_EQ(call("recorder_discard").kind, Answer::Kind::value);
    const auto mark = core().inner.capture_worker_discard;

    // The next recording takes the recorder before the old worker has ended.
    const fs::path next = make_session("s2");
    hold_session("s2", RecordingState::Recording{}, next);
    {
        std::scoped_lock lock(core().mutex);
        core().inner.capture_worker_discard = std::make_shared<std::atomic<bool>>(false);
    }
    let_the_worker_end();
    EXPECT_TRUE(*mark);
    EXPECT_FALSE(fs::exists(discarded));
    EXPECT_TRUE(fs::exists(next / "session.json"));
    EXPECT_EQ(held(), "s2");
    EXPECT_FALSE(*core().inner.capture_worker_discard);
}

TEST_F(DiscardTest, ControlsAfterARecordingHasEndedAreNotReady) {
    running_recording();
    ASSERT_EQ(call("recorder_stop").kind, Answer::Kind::value);
    let_the_worker_end();
    EXPECT_TRUE(state().is<RecordingState::Idle>());
    EXPECT_EQ(held(), "s1");  // an ended recording keeps its session
    const std::size_t published = payloads("recorder:state").size();
    for (const char* command : {"recorder_pause", "recorder_resume", "recorder_stop"})
        expect_error(command, "{}", "notReady", "The recorder is not initialized.");
    EXPECT_EQ(payloads("recorder:state").size(), published);
}

}  // namespace
}  // namespace pavix::app::testing
