// Steps stored while a recording runs: written once, stamped with the
// session's author, told to every window.

#include "recorder/commands/session_steps.h"

#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

class SessionStepsTest : public SessionTest {
protected:
    SessionStepsTest() : folder_(make_session("s1")) {}
    fs::path folder_;
};

TEST_F(SessionStepsTest, AStepIsStoredOnceWithTheAuthor) {
    hold_session("s1", RecordingState::Recording{}, folder_);
    expect_answer("recorder_append_step", R"({"sessionId": "s1", "step": {"id": "a1", "action": "click"}})", "null");
    EXPECT_EQ(read_text_file(folder_ / "steps" / "a1.json"),
              "{\n  \"action\": \"click\",\n  \"id\": \"a1\",\n  \"updatedBy\": \"Ann\"\n}");
    EXPECT_EQ(payloads("recorder:step-added"),
              std::vector<std::string>{R"({"sessionId":"s1","step":{"action":"click","id":"a1"}})"});
    EXPECT_TRUE(payloads("recorder:state").empty());

    // The same id again: the file stays, the page is still told.
    expect_answer("recorder_append_step",
                  R"({"sessionId": "s1", "step": {"id": "a1", "action": "type", "updatedBy": "Bo"}})", "null");
    EXPECT_EQ(read_text_file(folder_ / "steps" / "a1.json"),
              "{\n  \"action\": \"click\",\n  \"id\": \"a1\",\n  \"updatedBy\": \"Ann\"\n}");
    EXPECT_EQ(payloads("recorder:step-added").back(),
              R"({"sessionId":"s1","step":{"action":"type","id":"a1","updatedBy":"Bo"}})");

    // A step's own updatedBy is replaced by the author.
    expect_answer("recorder_append_step", R"({"sessionId": "s1", "step": {"id": "a2", "updatedBy": "Bo"}})", "null");
    EXPECT_EQ(read_text_file(folder_ / "steps" / "a2.json"), "{\n  \"id\": \"a2\",\n  \"updatedBy\": \"Ann\"\n}");
    EXPECT_EQ(library::testing::names_in(folder_ / "steps"), (std::vector<std::string>{"a1.json", "a2.json"}));
}

TEST_F(SessionStepsTest, OnlyAnExactKeypressRefreshesTheStatus) {
    hold_session("s1", RecordingState::Recording{}, folder_);
    expect_answer("recorder_append_step", R"({"sessionId": "s1", "step": {"id": "k1", "action": "Keypress"}})", "null");
    expect_answer("recorder_append_step", R"({"sessionId": "s1", "step": {"id": "k2", "action": "keypress "}})",
                  "null");
    EXPECT_TRUE(payloads("recorder:state").empty());
    expect_answer("recorder_append_step", R"({"sessionId": "s1", "step": {"id": "k3", "action": "keypress"}})", "null");
    const auto names = event_names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "recorder:state");
    EXPECT_EQ(names.back(), "recorder:step-added");
}

TEST_F(SessionStepsTest, TheAuthorComesFromSessionJson) {
    const fs::path quiet = make_session("quiet", R"({"author": 7})");
    expect_answer("recorder_append_step", R"({"sessionId": "quiet", "step": {"id": "a"}})", "null");
    EXPECT_EQ(read_text_file(quiet / "steps" / "a.json"), "{\n  \"id\": \"a\",\n  \"updatedBy\": \"\"\n}");

    // Without "session.json" only a new id fails; a missing steps folder is made.
    const fs::path bare = make_session("bare", "");
    write_text_file(bare / "steps" / "old.json", "{}");
    expect_answer("recorder_append_step", R"({"sessionId": "bare", "step": {"id": "old"}})", "null");
    expect_error("recorder_append_step", R"({"sessionId": "bare", "step": {"id": "new"}})", "storageError",
                 "No such file or directory (os error 2)");
    write_text_file(bare / "session.json", "{oops");
    expect_error("recorder_append_step", R"({"sessionId": "bare", "step": {"id": "new"}})", "storageError",
                 "key must be a string at line 1 column 2");
    fs::remove_all(quiet / "steps");
    expect_answer("recorder_append_step", R"({"sessionId": "quiet", "step": {"id": "b"}})", "null");
    EXPECT_TRUE(fs::exists(quiet / "steps" / "b.json"));
    EXPECT_EQ(library::testing::names_in(bare / "steps"), std::vector<std::string>{"old.json"});
    EXPECT_EQ(payloads("recorder:step-added").size(), 3u);
}

TEST_F(SessionStepsTest, BadSessionsAndStepsWriteNothing) {
    const auto before = tree_of(recordings());
    const std::string too_long(129, 'a');
    expect_error("recorder_append_step", R"({"sessionId": "a.b", "step": [1]})", "invalidSession");
    expect_error("recorder_append_step", R"({"sessionId": "gone", "step": {"id": "a"}})", "sessionNotFound");
    for (const std::string& step : {std::string("[1]"), std::string(R"({"id": 1})"), std::string(R"({"id": ""})"),
                                    std::string(R"({"id": "a.b"})"), R"({"id": ")" + too_long + "\"}"})
        expect_error("recorder_append_step", R"({"sessionId": "s1", "step": )" + step + "}", "invalidStep",
                     "The step has an invalid id.");
    EXPECT_EQ(tree_of(recordings()), before);
    EXPECT_TRUE(event_names().empty());
}

TEST_F(SessionStepsTest, AFailedWriteLeavesNoFileAndTellsNoOne) {
    library::FaultyFileSystem failing;
    failing.fail_nth(library::FsOp::rename, 1);
    const library::ScopedDefaultFileSystem installed(failing);
    expect_error("recorder_append_step", R"({"sessionId": "s1", "step": {"id": "a", "action": "keypress"}})",
                 "storageError", "Input/output error (os error 5)");
    EXPECT_TRUE(library::testing::names_in(folder_ / "steps").empty());
    EXPECT_TRUE(event_names().empty());
}

TEST_F(SessionStepsTest, StoredStepsComeBackInSortKeyOrder) {
    write_text_file(folder_ / "steps" / "b.json", R"({"id": "b", "sortKey": "b"})");
    write_text_file(folder_ / "steps" / "a.json", R"({"id": "a", "sortKey": "a"})");
    write_text_file(folder_ / "steps" / "n.json", R"({"id": "n", "sortKey": null})");
    expect_answer("recorder_get_session_steps", R"({"sessionId": "s1"})",
                  R"([{"id":"n","sortKey":null},{"id":"a","sortKey":"a"},{"id":"b","sortKey":"b"}])");
    make_session("empty");
    expect_answer("recorder_get_session_steps", R"({"sessionId": "empty"})", "[]");
    fs::remove_all(folder_ / "steps");
    expect_error("recorder_get_session_steps", R"({"sessionId": "s1"})", "storageError",
                 "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace pavix::app::testing
