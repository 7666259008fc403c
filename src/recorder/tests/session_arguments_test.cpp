// Every session command refuses a missing or mistyped argument with the
// framework's own text, before it looks at anything.

#include <fmt/format.h>

#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

struct ArgumentCase {
    std::string command;
    std::string args;                   // a call that would do something
    std::vector<std::string> mistyped;  // keys that take a value of one type
};

TEST_F(SessionTest, MissingAndMistypedArgumentsChangeNothing) {
    const fs::path folder = make_session("s1");
    write_text_file(folder / "draft" / "guide.json", "{}");
    write_text_file(folder / "draft" / "steps" / "a.json", R"({"id": "a"})");
    write_text_file(folder / "media" / "a.webp", "x");
    const auto before = tree_of(recordings());
    const ArgumentCase cases[] = {
        {"recorder_load_draft", R"({"sessionId": "s1"})", {"sessionId"}},
        {"recorder_save_draft", R"({"sessionId": "s1", "guide": {}, "steps": [{"id": "b"}]})", {"sessionId", "steps"}},
        {"recorder_save_draft_guide", R"({"sessionId": "s1", "guide": 2})", {"sessionId"}},
        {"recorder_save_draft_step", R"({"sessionId": "s1", "step": {"id": "b"}})", {"sessionId"}},
        {"recorder_delete_draft_step", R"({"sessionId": "s1", "stepId": "a"})", {"sessionId", "stepId"}},
        {"recorder_get_recording_settings", R"({"sessionId": "s1"})", {"sessionId"}},
        {"recorder_append_step", R"({"sessionId": "s1", "step": {"id": "b"}})", {"sessionId"}},
        {"recorder_get_session_steps", R"({"sessionId": "s1"})", {"sessionId"}},
        {"recorder_load_image", R"({"sessionId": "s1", "name": "a.webp"})", {"sessionId", "name"}},
        {"recorder_get_restart_point", R"({"sessionId": "s1"})", {"sessionId"}},
    };
    for (const ArgumentCase& c : cases) {
        const json::Value args = *json::parse_json_value(c.args);
        for (const json::Member& member : *args.as_object()) {
            json::Value without = args;
            without.as_object()->erase(member.key);
            const Answer missing = call(c.command, json::to_json_compact(without));
            EXPECT_EQ(missing.kind, Answer::Kind::error_text) << c.command;
            EXPECT_EQ(missing.body, fmt::format("command {} missing required key {}", c.command, member.key));
        }
        for (const std::string& key : c.mistyped) {
            json::Value mistyped = args;
            const bool list = key == "steps";
            mistyped.as_object()->insert_or_assign(key, list ? json::Value(json::Object{}) : json::Value(5));
            const Answer answer = call(c.command, json::to_json_compact(mistyped));
            EXPECT_EQ(answer.kind, Answer::Kind::error_text) << c.command;
            EXPECT_EQ(answer.body, fmt::format("invalid args `{}` for command `{}`: invalid type: {}", key, c.command,
                                               list ? "map, expected a sequence" : "integer `5`, expected a string"));
        }
    }
    EXPECT_EQ(tree_of(recordings()), before);
    EXPECT_TRUE(event_names().empty());
}

}  // namespace
}  // namespace pavix::app::testing
