// The recording settings of a session, read back from "session.json".

#include "recorder/commands/recording_settings.h"

#include "recorder/session_metadata.h"
#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

TEST_F(SessionTest, RecordingSettingsAreReadBackByTheirRules) {
    struct Case {
        std::string_view stored;  // the member "settings"
        std::string_view answer;
    };
    const Case cases[] = {
        {R"({"showUnnamedTyping": true})", R"({"showUnnamedTyping":true})"},
        {R"({"showUnnamedTyping": true, "wording": null})", R"({"showUnnamedTyping":true})"},
        {R"({"showUnnamedTyping": false, "wording": {"language": "de", "tone": "formal", "extra": 1}})",
         R"({"showUnnamedTyping":false,"wording":{"language":"de","tone":"formal"}})"},
        {R"({"showUnnamedTyping": "yes", "showUnnamedTyping": false})", R"({"showUnnamedTyping":false})"},
        {R"({"wording": null})", "null"},
        {R"({"showUnnamedTyping": "yes"})", "null"},
        {R"({"showUnnamedTyping": true, "wording": {"language": "de"}})", "null"},
        {R"({"showUnnamedTyping": true, "wording": {"language": "de", "tone": 1}})", "null"},
        {R"([true])", R"({"showUnnamedTyping":true})"},
        {R"([true, null])", R"({"showUnnamedTyping":true})"},
        {R"([true, ["fr", "casual"]])", R"({"showUnnamedTyping":true,"wording":{"language":"fr","tone":"casual"}})"},
        {R"([true, ["fr"]])", "null"},
        {R"([true, ["fr", "casual", "x"]])", "null"},
        {R"([])", "null"},
        {R"([true, null, 1])", "null"},
        {R"("on")", "null"},
    };
    for (const Case& c : cases) {
        make_session("s1", R"({"author": "Ann", "settings": )" + std::string(c.stored) + "}");
        expect_answer("recorder_get_recording_settings", R"({"sessionId": "s1"})", c.answer);
    }
    for (std::string_view file : {"", "not json", "[1]", R"({"author": "Ann"})"}) {
        fs::remove_all(recordings() / "s1");
        make_session("s1", file);
        expect_answer("recorder_get_recording_settings", R"({"sessionId": "s1"})", "null");
    }
    expect_error("recorder_get_recording_settings", R"({"sessionId": "s 1"})", "invalidSession");
}

TEST(SessionMetadata, IsWrittenInAsciiOrderWithoutAnAbsentWording) {
    SessionMetadata metadata{.author = "Ann",
                             .session_id = "0000000000000000abc",
                             .settings = {.show_unnamed_typing = true},
                             .started_at = 1700000000000,
                             .title = session_title(" \u2003Report\n ")};
    EXPECT_EQ(
        json::to_json_compact(session_metadata_value(metadata)),
        R"({"author":"Ann","sessionId":"0000000000000000abc","settings":{"showUnnamedTyping":true},"startedAt":1700000000000,"title":"Report"})");
    metadata.settings.wording = RecordingWording{.language = "de", .tone = "formal"};
    EXPECT_EQ(json::to_json_compact(*session_metadata_value(metadata).find("settings")),
              R"({"showUnnamedTyping":true,"wording":{"language":"de","tone":"formal"}})");
    EXPECT_EQ(session_title(" \t"), "Untitled guide");
}

}  // namespace
}  // namespace pavix::app::testing
