// Recordings left behind: which sessions are listed and how, their journal
// read back, and recovering one as the recorder's session.

#include "recorder/commands/recovery.h"

#include "pavix/framework/testing.h"
#include "to_guide_fixture.h"

namespace pavix::app::testing {
namespace {

class RecoveryTest : public RecordingToGuideTest {
protected:
    framework::Answer recoveries() { return call("recorder_get_recoveries", "{}"); }
    framework::Answer with_session(const char* command, std::string_view id) {
        return call(command, json::Value(json::Object{{"sessionId", std::string(id)}}));
    }
    void journal(const stdfs::path& session, std::uint64_t sequence, std::string_view text = {}) {
        char name[32];
        std::snprintf(name, sizeof name, "%020llu.json", static_cast<unsigned long long>(sequence));
        write(session / "events" / name,
              text.empty() ? R"({"sequence": )" + std::to_string(sequence) + "}" : std::string(text));
    }
    static std::string info(std::string_view id, std::string_view title, int count, bool stopped,
                            std::string_view saved = {}) {
        return R"({"sessionId":")" + std::string(id) + R"(","title":")" + std::string(title) + R"(","eventCount":)" +
               std::to_string(count) + R"(,"stopped":)" + (stopped ? "true" : "false") + R"(,"savedGuideId":)" +
               (saved.empty() ? "null" : "\"" + std::string(saved) + "\"") + "}";
    }
};

TEST_F(RecoveryTest, SessionsAreListedByWhatTheyHold) {
    expect_code(recoveries(), "storageError");  // no recordings folder at all
    stdfs::create_directories(recordings());
    expect_value(recoveries(), "[]");

    const stdfs::path journal_only = make_session("a1");
    journal(journal_only, 1);
    journal(journal_only, 2);
    write(journal_only / "events" / "notes.txt", "x");
    write(journal_only / "events" / ".json", "x");
    write(make_session("B1") / ".stopped", "");
    const stdfs::path untitled = make_session("c1");
    stdfs::remove(untitled / "session.json");
    write(untitled / ".stopped", "");
    make_session("0b");                     // neither: left out…
    make_session("0a", R"({"title": 7})");  // …unless it is the recorder's session
    hold_session("0a");
    stdfs::remove_all(make_session("zz") / "events");  // no journal folder
    write(make_session("a.b") / ".stopped", "");       // not an id
    write(recordings() / "plain", "x");
    write(make_session("m1", "not json") / ".stopped", "");  // damaged session.json
    write(recordings() / "m1.published.json", R"({"guideId": "g-m1"})");
    make_session("r1", R"({"title": ""})");  // saved into the library
    add_guide("g-r1", R"({"id": "g-r1", "recordingSessionId": "r1", "title": "From r1"})");
    add_guide("g-bad", R"({"id": "other", "recordingSessionId": "0b"})");  // id is not its folder

    expect_value(recoveries(), "[" + info("0a", "Recovered guide", 0, false) + "," + info("B1", "T", 0, true) + "," +
                                   info("a1", "T", 2, false) + "," + info("c1", "Recovered guide", 0, true) + "," +
                                   info("m1", "Recovered guide", 0, true, "g-m1") + "," +
                                   info("r1", "From r1", 0, true, "g-r1") + "]");

    // The recorder's session without a folder is listed from its saved guide.
    hold_session("zgone");
    add_guide("g-gone", R"({"id": "g-gone", "recordingSessionId": "zgone"})");
    const auto listed = json::parse_json_value(recoveries().body);
    ASSERT_TRUE(listed && listed->as_array());
    EXPECT_EQ(listed->as_array()->back(), *json::parse_json_value(info("zgone", "Recovered guide", 0, true, "g-gone")));
}

TEST_F(RecoveryTest, AMissingLibraryStillListsInterruptedRecordings) {
    journal(make_session("a1"), 1);
    stdfs::remove_all(guides());
    expect_value(recoveries(), "[" + info("a1", "T", 1, false) + "]");

    // Other listing failures still fail the whole list.
    library::FaultyFileSystem failing;
    const library::ScopedDefaultFileSystem installed(failing);
    failing.fail_every(library::FsOp::list);
    expect_code(recoveries(), "storageError");
}

TEST_F(RecoveryTest, RecordsComeInSequenceOrder) {
    const stdfs::path session = make_session("s1");
    for (std::uint64_t sequence : {10u, 2u, 1u}) journal(session, sequence);
    write(session / "events" / "x.txt", "not json");
    expect_value(with_session("recorder_get_recovery_records", "s1"),
                 R"([{"sequence":1},{"sequence":2},{"sequence":10}])");
    journal(session, 3, "{broken");
    expect_code(with_session("recorder_get_recovery_records", "s1"), "storageError");
    stdfs::remove_all(session / "events");
    expect_code(with_session("recorder_get_recovery_records", "s1"), "storageError");
    expect_code(with_session("recorder_get_recovery_records", "a.b"), "invalidSession");
}

TEST_F(RecoveryTest, RecoveringMakesTheSessionTheRecordersOwn) {
    framework::WindowConfig config;
    config.label = "main";
    (void)app_->create_window(config);
    const stdfs::path session = make_session("s1");
    write(make_session("other", R"({"sessionId": "s1"})") / ".stopped", "");
    make_session("empty");
    hold_session("older");

    pause_recording();
    expect_code(with_session("recorder_recover_session", "a.b"), "busy",
                "Save or discard the current recording before recovering another.");
    set_idle();
    expect_code(with_session("recorder_recover_session", "other"), "invalidSession",
                "The recording metadata does not match its id.");
    expect_code(with_session("recorder_recover_session", "empty"), "incompleteSession",
                "This recording stopped before capture began.");
    expect_code(with_session("recorder_recover_session", "nope"), "sessionNotFound");
    EXPECT_EQ(recorder_.core->inner.session_id(), "older");

    journal(session, 1);
    write(session / "restart.json", R"({"afterSequence": 1})");
    const framework::Answer answer = with_session("recorder_recover_session", "s1");
    ASSERT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
    const RecorderStatus status = recorder_status_snapshot(*recorder_.core);
    EXPECT_EQ(status.state, "idle");
    EXPECT_EQ(status.session_id, "s1");
    EXPECT_EQ(answer.body, serialize_recorder_status(status));
    EXPECT_EQ(recorder_.core->inner.session->folder, session);
    EXPECT_EQ(recorder_.core->inner.session->restart_point, 1u);
    std::vector<std::string> sent;
    for (const auto& event : dynamic_cast<framework::ModelBackend&>(app_->backend()).delivered())
        if (event.event == "recorder:state") sent.push_back(event.payload);
    EXPECT_EQ(sent, std::vector<std::string>{answer.body});
}

}  // namespace
}  // namespace pavix::app::testing
