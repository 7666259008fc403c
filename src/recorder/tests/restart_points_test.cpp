// Starting again and undoing it: the restart point in "restart.json", the
// counts and restart tick of the state machine, and the events.

#include "recorder/commands/restart_points.h"

#include <fmt/format.h>

#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

class RestartTest : public SessionTest {
protected:
    RestartTest() : folder_(make_session("s1")) { hold_session("s1", RecordingState::Recording{}, folder_); }

    void facts_written(std::uint64_t sequence) {
        services_.recorder.core->inner.session->fact_sequence->store(sequence);
    }
    void counts(std::uint64_t steps, std::uint64_t missed, std::optional<capture::Tick> tick = std::nullopt) {
        auto machine = services_.recorder.core->inner.state_machine.lock();
        machine->step_count = steps;
        machine->missed_count = missed;
        machine->restart_tick = tick;
    }
    struct Counts {
        std::uint64_t steps, missed;
        std::optional<capture::Tick> tick;
        bool operator==(const Counts&) const = default;
    };
    [[nodiscard]] Counts counts() const {
        auto machine = services_.recorder.core->inner.state_machine.lock();
        return {machine->step_count, machine->missed_count, machine->restart_tick};
    }
    [[nodiscard]] std::string restart_file() const { return read_text_file(folder_ / "restart.json"); }
    static std::string status(std::string_view state, std::uint64_t steps, std::uint64_t missed,
                              std::string_view reason = "null") {
        return fmt::format(
            R"({{"state":"{}","reason":{},"sessionId":"s1","stepCount":{},"missedCount":{},"otherScreenClicks":0,"inputSource":"rawInput","keysRecorded":false,"waitingForKeys":false}})",
            state, reason, steps, missed);
    }

    fs::path folder_;
};

TEST_F(RestartTest, StartAgainWorksOnlyWhileARecordingRuns) {
    for (const RecordingState& state :
         {RecordingState(RecordingState::Idle{}), RecordingState(RecordingState::Stopping{})}) {
        set_state(state);
        expect_error("recorder_start_again", "{}", "notRecording", "Start again works while a recording is running.");
    }
    set_state(RecordingState::Recording{});
    services_.recorder.core->inner.session.reset();
    expect_error("recorder_start_again", "{}", "notRecording");
    EXPECT_FALSE(fs::exists(folder_ / "restart.json"));
    EXPECT_TRUE(event_names().empty());
}

TEST_F(RestartTest, StartAgainBeforeTheFirstFactKeepsEveryFact) {
    set_state(RecordingState::Paused{.reason = capture::PauseReason::User{}, .paused_at = 1});
    counts(2, 1);
    desktop_.advance(std::chrono::milliseconds(250));
    expect_answer("recorder_start_again", "{}", status("paused", 0, 0, R"("User")"));
    EXPECT_EQ(restart_file(), "{\n  \"afterSequence\": 0,\n  \"formatVersion\": 1\n}");
    EXPECT_EQ(counts(), (Counts{0, 0, desktop_.tick()}));
    EXPECT_EQ(event_names(), (std::vector<std::string>{"recorder:restarted", "recorder:state"}));
    EXPECT_EQ(payloads("recorder:restarted"), std::vector<std::string>{R"({"afterSequence":0,"sessionId":"s1"})"});
    expect_answer("recorder_get_restart_point", R"({"sessionId": "s1"})", "0");
}

TEST_F(RestartTest, UndoGivesBackTheRestartPointAndTheCounts) {
    facts_written(3);
    counts(2, 1, 40);
    expect_answer("recorder_start_again", "{}", status("recording", 0, 0));
    const capture::Tick first_tick = desktop_.tick();
    facts_written(7);
    counts(4, 0, first_tick);
    desktop_.advance(std::chrono::milliseconds(10));
    expect_answer("recorder_start_again", "{}", status("recording", 0, 0));
    EXPECT_EQ(restart_file(), "{\n  \"afterSequence\": 7,\n  \"formatVersion\": 1\n}");

    expect_answer("recorder_undo_start_again", "{}", status("recording", 4, 0));
    EXPECT_EQ(restart_file(), "{\n  \"afterSequence\": 3,\n  \"formatVersion\": 1\n}");
    EXPECT_EQ(counts(), (Counts{4, 0, first_tick}));
    EXPECT_EQ(services_.recorder.core->inner.session->restart_point, 3u);
    EXPECT_EQ(payloads("recorder:restarted").back(), R"({"afterSequence":3,"sessionId":"s1"})");
    expect_error("recorder_undo_start_again", "{}", "nothingToUndo", "There is nothing to undo.");
}

TEST_F(RestartTest, UndoOfTheOnlyStartAgainRemovesTheFileEvenAfterTheStop) {
    counts(5, 2, std::nullopt);
    ASSERT_EQ(call("recorder_start_again").kind, Answer::Kind::value);
    counts(0, 0, desktop_.tick());
    set_state(RecordingState::Idle{});  // the recording has ended; the session is still held
    expect_answer("recorder_undo_start_again", "{}", status("idle", 5, 2));
    EXPECT_FALSE(fs::exists(folder_ / "restart.json"));
    EXPECT_EQ(counts(), (Counts{5, 2, std::nullopt}));
    EXPECT_EQ(payloads("recorder:restarted").back(), R"({"afterSequence":null,"sessionId":"s1"})");
    const auto names = event_names();
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"recorder:restarted", "recorder:state"}));
    expect_answer("recorder_get_restart_point", R"({"sessionId": "s1"})", "null");

    // Counts come back by addition, saturating.
    set_state(RecordingState::Recording{});
    counts(UINT64_MAX - 1, 0);
    ASSERT_EQ(call("recorder_start_again").kind, Answer::Kind::value);
    services_.recorder.core->inner.state_machine.lock()->step_count = 0;
    ASSERT_EQ(call("recorder_undo_start_again").kind, Answer::Kind::value);
    EXPECT_EQ(counts().steps, UINT64_MAX - 1);
}

TEST_F(RestartTest, AnythingCountedSinceMakesUndoTooLate) {
    for (const Counts& since : {Counts{1, 0, {}}, Counts{0, 1, {}}}) {
        ASSERT_EQ(call("recorder_start_again").kind, Answer::Kind::value);
        const capture::Tick tick = *counts().tick;
        counts(since.steps, since.missed, tick);
        expect_error("recorder_undo_start_again", "{}", "tooLate",
                     "New steps were recorded after starting again, so it can't be undone.");
        EXPECT_EQ(counts(), (Counts{since.steps, since.missed, tick}));
        EXPECT_TRUE(fs::exists(folder_ / "restart.json"));
    }
    services_.recorder.core->inner.session.reset();
    expect_error("recorder_undo_start_again", "{}", "nothingToUndo");
}

TEST_F(RestartTest, AFailedWriteChangesNothingAndTellsNoOne) {
    facts_written(2);
    counts(3, 1, 77);
    library::FaultyFileSystem failing;
    const library::ScopedDefaultFileSystem installed(failing);
    failing.fail_nth(library::FsOp::rename, 1);
    expect_error("recorder_start_again", "{}", "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(counts(), (Counts{3, 1, 77}));
    EXPECT_FALSE(services_.recorder.core->inner.session->restart_point.has_value());
    EXPECT_FALSE(services_.recorder.core->inner.session->undo.has_value());
    EXPECT_EQ(library::testing::names_in(folder_),
              (std::vector<std::string>{"events", "media", "session.json", "steps"}));

    ASSERT_EQ(call("recorder_start_again").kind, Answer::Kind::value);
    const auto events_before = event_names();
    const Counts after_restart = counts();
    failing.fail_nth(library::FsOp::remove, 1);
    expect_error("recorder_undo_start_again", "{}", "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(counts(), after_restart);
    EXPECT_EQ(services_.recorder.core->inner.session->restart_point, 2u);
    EXPECT_TRUE(services_.recorder.core->inner.session->undo.has_value());
    EXPECT_EQ(event_names(), events_before);
}

TEST_F(RestartTest, TheStoredPointIsReadOnlyWhenItIsAWholeNumber) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"afterSequence": -1, "formatVersion": 1})", "null"},
        {R"({"afterSequence": 1.5})", "null"},
        {R"({"afterSequence": "5"})", "null"},
        {R"([5])", "null"},
        {"broken", "null"},
        {R"({"afterSequence": 18446744073709551615})", "18446744073709551615"},
        {R"({"afterSequence": 12})", "12"},
    };
    for (const auto& [file, answer] : cases) {
        write_text_file(folder_ / "restart.json", file);
        expect_answer("recorder_get_restart_point", R"({"sessionId": "s1"})", answer);
    }
}

}  // namespace
}  // namespace pavix::app::testing
