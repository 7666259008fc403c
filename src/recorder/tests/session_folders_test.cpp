// Session ids from the page become session folders; writing commands refuse
// while a recording runs; session files are replaced atomically.

#include "recorder/commands/session_folders.h"

#include <regex>

#include "session_fixture.h"
#include "support/hooked_file_system.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

const std::vector<RecordingState> kBusyStates = {
    RecordingState::Recording{},
    RecordingState::Paused{.reason = capture::PauseReason::User{}, .paused_at = 5},
    RecordingState::Degraded{.reason = capture::DegradedReason::WorkerRestarted{}},
    RecordingState::Stopping{.stopped_at = 9},
};

TEST_F(SessionTest, MalformedIdsAnswerInvalidSessionEvenBeforeSetUp) {
    // Every character the rule allows, and 128 of them.
    const std::string longest(128, 'b');
    make_session("Az09-_");
    make_session(longest);
    expect_answer("recorder_get_restart_point", R"({"sessionId": "Az09-_"})", "null");
    expect_answer("recorder_get_restart_point", R"({"sessionId": ")" + longest + "\"}", "null");

    const std::string too_long(129, 'a');
    for (bool set_up : {true, false}) {
        if (!set_up) services_.user.cell->record.app_data_folder.reset();
        for (const std::string& id :
             {std::string("a.b"), std::string(" "), std::string(""), too_long, std::string("\xc3\xa9")}) {
            expect_error("recorder_get_restart_point", json::to_json_compact(json::Object{{"sessionId", id}}),
                         "invalidSession", "The recording id is invalid.");
        }
    }
}

TEST_F(SessionTest, BeforeSetUpOnlyTheActiveSessionResolves) {
    const fs::path folder = root_ / "elsewhere" / "live";
    fs::create_directories(folder);
    write_text_file(folder / "restart.json", R"({"afterSequence": 4})");
    hold_session("live", RecordingState::Recording{}, folder);
    services_.user.cell->record.app_data_folder.reset();
    expect_answer("recorder_get_restart_point", R"({"sessionId": "live"})", "4");
    expect_error("recorder_get_restart_point", R"({"sessionId": "other"})", "notReady",
                 "The recorder is not initialized.");
}

TEST_F(SessionTest, OnlyAFolderInTheRecordingsFolderIsASession) {
    write_text_file(recordings() / "plain-file", "x");
    for (std::string_view id : {"plain-file", "nothing-here"})
        expect_error("recorder_get_restart_point", R"({"sessionId": ")" + std::string(id) + "\"}", "sessionNotFound",
                     "The recording session was not found.");
    // Case matters.
    make_session("Abc");
    expect_error("recorder_get_restart_point", R"({"sessionId": "abc"})", "sessionNotFound");
}

TEST_F(SessionTest, WritingCommandsRefuseWhileAnyRecordingRuns) {
    const fs::path folder = make_session("done");
    write_text_file(folder / "draft" / "guide.json", "{}");
    fs::create_directories(folder / "draft" / "steps");
    const auto before = tree_of(recordings());
    const std::vector<std::pair<std::string, std::string>> writes = {
        {"recorder_save_draft", R"({"sessionId": "done", "guide": {}, "steps": []})"},
        {"recorder_save_draft_guide", R"({"sessionId": "done", "guide": 1})"},
        {"recorder_save_draft_step", R"({"sessionId": "done", "step": {"id": "x"}})"},
        {"recorder_delete_draft_step", R"({"sessionId": "done", "stepId": "x"})"},
        {"recorder_save_draft", R"({"sessionId": "a.b", "guide": {}, "steps": []})"},
    };
    for (const RecordingState& state : kBusyStates) {
        hold_session("live", state);
        for (const auto& [command, args] : writes)
            expect_error(command, args, "stillRecording", "Wait for recording to finish before editing the guide.");
    }
    EXPECT_EQ(tree_of(recordings()), before);
}

TEST_F(SessionTest, SessionFilesAreWrittenThroughAUniqueTemporaryName) {
    const fs::path folder = make_session("s1");
    write_text_file(folder / "draft" / "guide.json", "{}");
    library::testing::HookedFileSystem hooked;
    std::vector<fs::path> created;
    hooked.before_create_new = [&](const fs::path& path) {
        created.push_back(path);
        return false;
    };
    const library::ScopedDefaultFileSystem installed(hooked);
    expect_answer("recorder_save_draft_guide", R"({"sessionId": "s1", "guide": {"b": 1, "a": 2}})", "null");
    ASSERT_TRUE(write_session_json_atomically(recordings() / "s1.published.json", json::Value(nullptr)));
    ASSERT_EQ(created.size(), 2u);
    EXPECT_TRUE(std::regex_match(created[0].filename().string(), std::regex("guide\\.[0-9a-f]{32}\\.tmp")))
        << created[0];
    EXPECT_EQ(created[0].parent_path(), folder / "draft");
    EXPECT_TRUE(std::regex_match(created[1].filename().string(), std::regex("s1\\.published\\.[0-9a-f]{32}\\.tmp")))
        << created[1];
    EXPECT_EQ(read_text_file(folder / "draft" / "guide.json"), "{\n  \"a\": 2,\n  \"b\": 1\n}");
    EXPECT_EQ(library::testing::names_in(folder / "draft"), std::vector<std::string>{"guide.json"});
    EXPECT_EQ(read_text_file(recordings() / "s1.published.json"), "null");
    EXPECT_EQ(session_temporary_path("/x/marker", "ab"), fs::path("/x/marker.ab.tmp"));
}

TEST_F(SessionTest, AFailedSessionWriteLeavesTheTargetAndNoTemporaryFile) {
    const fs::path folder = make_session("s1");
    auto missing = write_session_json_atomically(folder / "draft" / "guide.json", json::Value(1));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "storageError");
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(folder / "draft"));

    write_text_file(folder / "draft" / "guide.json", "old");
    library::FaultyFileSystem failing;
    failing.fail_nth(library::FsOp::rename, 1);
    const library::ScopedDefaultFileSystem installed(failing);
    expect_error("recorder_save_draft_guide", R"({"sessionId": "s1", "guide": 2})", "storageError",
                 "Input/output error (os error 5)");
    EXPECT_EQ(read_text_file(folder / "draft" / "guide.json"), "old");
    EXPECT_EQ(library::testing::names_in(folder / "draft"), std::vector<std::string>{"guide.json"});
}

TEST(ValidateIdText, KeepsOnlyIdsThatFollowTheRule) {
    EXPECT_EQ(validate_id_text(std::nullopt), std::nullopt);
    EXPECT_EQ(validate_id_text(std::string("ab-C_9")), "ab-C_9");
    EXPECT_EQ(validate_id_text(std::string("a b")), std::nullopt);
    EXPECT_EQ(validate_id_text(std::string()), std::nullopt);
}

}  // namespace
}  // namespace pavix::app::testing
