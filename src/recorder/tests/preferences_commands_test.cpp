// The recorder preferences through their commands: what is refused, what
// the file holds, and what a failing disk or a running recording leaves.

#include "pavix/library/util/windows_path.h"
#include "recorder/preferences.h"
#include "session_fixture.h"

namespace pavix::app::testing {
namespace {

using capture::RecordingState;

class PreferencesTest : public SessionTest {
protected:
    [[nodiscard]] fs::path settings_file() const { return app_data() / "recorder-settings.json"; }
    [[nodiscard]] std::string set_args(std::string_view name, const fs::path& folder) const {
        return json::to_json_compact(json::Object{
            {"preferences", json::Object{{"displayName", std::string(name)}, {"libraryFolder", folder.string()}}}});
    }
    [[nodiscard]] std::string reply(std::string_view name, const fs::path& folder) const {
        return json::to_json_compact(
            json::Object{{"displayName", std::string(name)}, {"libraryFolder", folder.string()}});
    }
    void expect_in_use(std::string_view name, const fs::path& folder) {
        expect_answer("recorder_get_preferences", "{}", reply(name, folder));
    }
};

TEST_F(PreferencesTest, SavedPreferencesAreWrittenAndUsed) {
    const fs::path team = root_ / "Team";
    const std::string answer = reply("Bea Example", team);
    expect_answer("recorder_set_preferences", set_args(" \tBea Example\u2003", team), answer);
    expect_answer("recorder_get_preferences", "{}", answer);
    EXPECT_EQ(read_text_file(settings_file()),
              "{\n  \"displayName\": \"Bea Example\",\n  \"libraryFolder\": \"" + team.string() + "\"\n}");
    EXPECT_TRUE(fs::is_directory(team / "guides"));
    EXPECT_TRUE(fs::exists(team / ".zuvrak-library.json"));
    EXPECT_EQ(services_.user.cell->record.display_name, "Bea Example");

    // The list form, and an empty name.
    expect_answer("recorder_set_preferences",
                  json::to_json_compact(json::Object{{"preferences", json::Array{"", team.string()}}}),
                  reply("", team));
    EXPECT_EQ(library::testing::names_in(app_data()),
              (std::vector<std::string>{"recorder-settings.json", "recordings"}));
}

TEST_F(PreferencesTest, NamesAndFoldersFollowTheirRules) {
    const fs::path team = root_ / "Team";
    const fs::path before = library_folder();
    std::string emoji;
    for (int i = 0; i < 120; ++i) emoji += "\xf0\x9f\x98\x80";  // U+1F600, two UTF-16 units, one character
    for (const std::string& name : {std::string(120, 'n'), emoji})
        expect_answer("recorder_set_preferences", set_args(name, team), reply(name, team));
    const CommandError refused{"invalidPreferences",
                               "Enter a name of up to 120 characters and an absolute local library folder."};
    for (const auto& [name, folder] : std::vector<std::pair<std::string, std::string>>{
             {std::string(121, 'n'), team.string()},
             {emoji + "x", team.string()},
             {"Bea", "relative/folder"},
             {"Bea", ""},
             {std::string(121, 'n'), "relative"},
         })
        expect_error("recorder_set_preferences", set_args(name, folder), refused.code, refused.message);
    expect_in_use(emoji, team);
    EXPECT_NE(before, team);

    // The Windows forms of a library folder.
    for (std::string_view folder : {"C:\\x", "c:/x", "\\\\?\\C:\\x"})
        EXPECT_TRUE(library::is_windows_local_drive_path(folder)) << folder;
    for (std::string_view folder : {"x", "C:x", "\\\\server\\share\\x", ""})
        EXPECT_FALSE(library::is_windows_local_drive_path(folder)) << folder;
}

TEST_F(PreferencesTest, ARunningRecordingChangesNothing) {
    const fs::path team = root_ / "Team";
    for (const RecordingState& state :
         {RecordingState(RecordingState::Recording{}), RecordingState(RecordingState::Stopping{})}) {
        set_state(state);
        expect_error("recorder_set_preferences", set_args("Bea", team), "recordingActive",
                     "Save or discard the current recording before changing these settings.");
    }
    EXPECT_FALSE(fs::exists(team));
    EXPECT_FALSE(fs::exists(settings_file()));
    expect_in_use("", library_folder());
}

TEST_F(PreferencesTest, AFailedRenameKeepsTheOldFileAndTheValuesInUse) {
    const fs::path team = root_ / "Team";
    const fs::path before = library_folder();
    write_text_file(settings_file(), "old");
    library::FaultyFileSystem failing;
    failing.fail_nth(library::FsOp::rename, 1);
    const library::ScopedDefaultFileSystem installed(failing);
    expect_error("recorder_set_preferences", set_args("Bea", team), "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(read_text_file(settings_file()), "old");
    EXPECT_EQ(library::testing::names_in(app_data()),
              (std::vector<std::string>{"recorder-settings.json", "recordings"}));
    EXPECT_TRUE(fs::is_directory(team / "guides"));
    EXPECT_TRUE(fs::exists(team / ".zuvrak-library.json"));
    expect_in_use("", before);
}

TEST_F(PreferencesTest, ArgumentsAndReadinessAreCheckedFirst) {
    const fs::path team = root_ / "Team";
    const Answer missing = call("recorder_set_preferences", "{}");
    EXPECT_EQ(missing.kind, Answer::Kind::error_text);
    EXPECT_EQ(missing.body, "command recorder_set_preferences missing required key preferences");
    const Answer mistyped = call("recorder_set_preferences", R"({"preferences": {"displayName": "Bea"}})");
    EXPECT_EQ(mistyped.kind, Answer::Kind::error_text);
    EXPECT_EQ(mistyped.body,
              "invalid args `preferences` for command `recorder_set_preferences`: missing field `libraryFolder`");
    const Answer wrong_type = call("recorder_set_preferences", R"({"preferences": "Bea"})");
    EXPECT_EQ(wrong_type.body,
              "invalid args `preferences` for command `recorder_set_preferences`: invalid type: string \"Bea\", "
              "expected struct RecorderPreferences");
    EXPECT_FALSE(fs::exists(team));

    services_.user.cell->record.app_data_folder.reset();
    expect_error("recorder_set_preferences", set_args("Bea", team), "notReady", "The recorder is not initialized.");
    services_.recorder.core->inner.library_folder.reset();
    expect_error("recorder_get_preferences", "{}", "notReady", "The library folder is not initialized.");
    EXPECT_FALSE(fs::exists(team));
}

}  // namespace
}  // namespace pavix::app::testing
