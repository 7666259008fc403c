// A session's draft: its checks in their order, the sortKey order of step
// files, and a whole-draft save that never loses the old draft.

#include "recorder/commands/drafts.h"

#include "pavix/library/fs/faulty_file_system.h"
#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

class DraftTest : public SessionTest {
protected:
    DraftTest() : folder_(make_session("s1")) {}

    void make_draft(std::string_view guide = R"({"title": "Old"})",
                    std::vector<std::pair<std::string, std::string>> steps = {{"old", R"({"id": "old"})"}}) {
        write_text_file(folder_ / "draft" / "guide.json", guide);
        fs::create_directories(folder_ / "draft" / "steps");
        for (const auto& [id, text] : steps) write_text_file(folder_ / "draft" / "steps" / (id + ".json"), text);
    }
    [[nodiscard]] fs::path draft() const { return folder_ / "draft"; }

    fs::path folder_;
};

TEST_F(DraftTest, ChecksComeInTheirOrder) {
    // No draft yet: loading answers null, editing answers noDraft.
    expect_answer("recorder_load_draft", R"({"sessionId": "s1"})", "null");
    fs::create_directories(draft() / "guide.json");  // a folder does not count
    expect_answer("recorder_load_draft", R"({"sessionId": "s1"})", "null");
    for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
             {"recorder_save_draft_guide", R"({"sessionId": "s1", "guide": 1})"},
             {"recorder_save_draft_step", R"({"sessionId": "s1", "step": {"id": "a.b"}})"},
             {"recorder_delete_draft_step", R"({"sessionId": "s1", "stepId": "x"})"},
         })
        expect_error(command, args, "noDraft", "This recording has no draft to edit yet.");
    fs::remove_all(draft());

    // The step id of a delete is checked before anything else, even while
    // another session records, and before the session is looked up.
    hold_session("live", RecordingState::Recording{});
    expect_error("recorder_delete_draft_step", R"({"sessionId": "s1", "stepId": "a b"})", "invalidStep",
                 "The step has an invalid id.");
    expect_error("recorder_delete_draft_step", R"({"sessionId": "a.b", "stepId": "a b"})", "invalidStep");
    expect_error("recorder_save_draft_step", R"({"sessionId": "s1", "step": {"id": "x"}})", "stillRecording");

    // Loading works during a recording.
    make_draft(R"({"title": "Old"})", {{"b", R"({"id": "b"})"}});
    expect_answer("recorder_load_draft", R"({"sessionId": "s1"})", R"({"guide":{"title":"Old"},"steps":[{"id":"b"}]})");
    set_state(RecordingState::Idle{});

    // Session before step: a bad session wins; then the step.
    expect_error("recorder_save_draft_step", R"({"sessionId": "a.b", "step": 3})", "invalidSession");
    expect_error("recorder_save_draft_step", R"({"sessionId": "nope", "step": 3})", "sessionNotFound");
    const std::string too_long(129, 'x');
    for (const std::string& step : {std::string("3"), std::string(R"({"id": 7})"), std::string(R"({"id": ""})"),
                                    std::string(R"({"ID": "x"})"), R"({"id": ")" + too_long + "\"}"}) {
        expect_error("recorder_save_draft_step", R"({"sessionId": "s1", "step": )" + step + "}", "invalidStep");
    }
    EXPECT_EQ(library::testing::names_in(draft() / "steps"), std::vector<std::string>{"b.json"});
}

TEST_F(DraftTest, PieceByPieceEditsChangeOnlyTheirFile) {
    make_draft();
    const std::string longest(128, 'x');
    expect_answer("recorder_save_draft_guide", R"({"sessionId": "s1", "guide": 42})", "null");
    expect_answer("recorder_save_draft_step",
                  R"({"sessionId": "s1", "step": {"id": ")" + longest + R"(", "z": [1], "a": null}})", "null");
    expect_answer("recorder_delete_draft_step", R"({"sessionId": "s1", "stepId": "old"})", "null");
    expect_answer("recorder_delete_draft_step", R"({"sessionId": "s1", "stepId": "never-there"})", "null");
    EXPECT_EQ(read_text_file(draft() / "guide.json"), "42");
    EXPECT_EQ(read_text_file(draft() / "steps" / (longest + ".json")),
              "{\n  \"a\": null,\n  \"id\": \"" + longest + "\",\n  \"z\": [\n    1\n  ]\n}");
    EXPECT_EQ(library::testing::names_in(draft() / "steps"), std::vector<std::string>{longest + ".json"});

    // Without the steps folder a step cannot be written, nor the draft read.
    fs::remove_all(draft() / "steps");
    expect_error("recorder_save_draft_step", R"({"sessionId": "s1", "step": {"id": "n"}})", "storageError",
                 "No such file or directory (os error 2)");
    expect_error("recorder_load_draft", R"({"sessionId": "s1"})", "storageError",
                 "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(draft() / "steps"));
}

TEST_F(DraftTest, StepsComeInSortKeyOrder) {
    make_draft(R"("g")", {{"a9", R"({"id": "a9", "sortKey": "a9"})"},
                          {"a10", R"({"id": "a10", "sortKey": "a10"})"},
                          {"five", R"({"id": "five", "sortKey": 5})"},
                          {"none", R"({"id": "none"})"},
                          {"list", R"([1])"}});
    write_text_file(draft() / "steps" / ".json", "not read");
    write_text_file(draft() / "steps" / "x.json.tmp", "not read");
    write_text_file(draft() / "steps" / "upper.JSON", "not read");

    // Those without a key keep the listing's order.
    std::vector<std::string> unkeyed;
    for (const auto& entry : fs::directory_iterator(draft() / "steps")) {
        const std::string name = entry.path().filename();
        if (name == "five.json") unkeyed.push_back(R"({"id":"five","sortKey":5})");
        if (name == "none.json") unkeyed.push_back(R"({"id":"none"})");
        if (name == "list.json") unkeyed.push_back("[1]");
    }
    std::string expected = R"({"guide":"g","steps":[)";
    for (const auto& step : unkeyed) expected += step + ",";
    expected += R"({"id":"a10","sortKey":"a10"},{"id":"a9","sortKey":"a9"}]})";
    expect_answer("recorder_load_draft", R"({"sessionId": "s1"})", expected);

    write_text_file(draft() / "steps" / "broken.json", "{\n  \"id\": ");
    expect_error("recorder_load_draft", R"({"sessionId": "s1"})", "storageError",
                 "EOF while parsing a value at line 2 column 8");
}

TEST_F(DraftTest, ASaveReplacesTheWholeDraft) {
    make_draft(R"({"title": "Old"})", {{"old", R"({"id": "old"})"}, {"keep", R"({"id": "keep"})"}});
    write_text_file(draft() / "stray.txt", "x");
    expect_answer(
        "recorder_save_draft",
        R"({"sessionId": "s1", "guide": {"title": "New"}, "steps": [{"id": "keep", "n": 1}, {"id": "b"}, {"id": "keep", "n": 2}]})",
        "null");
    EXPECT_EQ(library::testing::names_in(folder_),
              (std::vector<std::string>{"draft", "events", "media", "session.json", "steps"}));
    EXPECT_EQ(library::testing::names_in(draft()), (std::vector<std::string>{"guide.json", "steps"}));
    EXPECT_EQ(library::testing::names_in(draft() / "steps"), (std::vector<std::string>{"b.json", "keep.json"}));
    EXPECT_EQ(read_text_file(draft() / "steps" / "keep.json"), "{\n  \"id\": \"keep\",\n  \"n\": 2\n}");

    expect_answer("recorder_save_draft", R"({"sessionId": "s1", "guide": null, "steps": []})", "null");
    EXPECT_EQ(read_text_file(draft() / "guide.json"), "null");
    EXPECT_TRUE(library::testing::names_in(draft() / "steps").empty());
}

TEST_F(DraftTest, ARefusedStepLeavesTheOldDraftAndNoStagingFolder) {
    make_draft();
    const auto before = tree_of(folder_);
    expect_error("recorder_save_draft",
                 R"({"sessionId": "s1", "guide": {}, "steps": [{"id": "a"}, {"id": "b"}, {"id": "a.b"}]})",
                 "invalidStep", "The step has an invalid id.");
    EXPECT_EQ(tree_of(folder_), before);
}

// Every failure on the way (writing the staging copy, renaming the old draft
// aside, renaming the new one in) keeps the old draft and leaves nothing else.
TEST_F(DraftTest, AFailedSaveNeverLosesTheOldDraft) {
    make_draft();
    const auto before = tree_of(folder_);
    const std::string args = R"({"sessionId": "s1", "guide": {"title": "New"}, "steps": [{"id": "n"}]})";
    library::FaultyFileSystem failing;
    const library::ScopedDefaultFileSystem installed(failing);
    for (const library::FsOp op :
         {library::FsOp::create_folder, library::FsOp::create, library::FsOp::write, library::FsOp::rename}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(::testing::Message() << "operation " << static_cast<int>(op) << " call " << nth);
            failing.fail_nth(op, nth);
            const Answer answer = call("recorder_save_draft", args);
            failing.clear_faults();
            if (answer.kind == Answer::Kind::value) {
                EXPECT_EQ(read_text_file(draft() / "guide.json"), "{\n  \"title\": \"New\"\n}");
                make_draft();  // back to the old draft for the next operation
                fs::remove(draft() / "steps" / "n.json");
                break;
            }
            EXPECT_NE(answer.body.find("storageError"), std::string::npos) << answer.body;
            EXPECT_EQ(tree_of(folder_), before);
        }
    }
    // The aside copy that cannot be deleted afterwards is only litter.
    failing.fail_nth(library::FsOp::remove, 1);
    expect_answer("recorder_save_draft", args, "null");
    EXPECT_EQ(read_text_file(draft() / "guide.json"), "{\n  \"title\": \"New\"\n}");
}

}  // namespace
}  // namespace pavix::app::testing
