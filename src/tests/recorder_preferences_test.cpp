// Saving the recorder preferences: the file, the values in use, and what a
// refusal or a failing disk leaves.

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "recorder/preferences.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

class RecorderPreferencesTest : public LibraryTest {
protected:
    [[nodiscard]] RecorderPreferences new_preferences() const {
        return {.display_name = "  Bea  ", .library_folder = (root_ / "Team").string()};
    }
    [[nodiscard]] stdfs::path settings_file() const { return app_data() / "recorder-settings.json"; }
    void expect_values_unchanged() const {
        EXPECT_EQ(user_.cell->record.display_name, "Ann Example");
        EXPECT_EQ(recorder_.core->inner.library_folder, library_folder());
    }
};

TEST_F(RecorderPreferencesTest, SavesTheFileAndThenUsesTheValues) {
    auto saved = save_recorder_preferences(recorder_, new_preferences());
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(*saved, (RecorderPreferences{"Bea", (root_ / "Team").string()}));
    EXPECT_EQ(read_file(settings_file()),
              "{\n  \"displayName\": \"Bea\",\n  \"libraryFolder\": \"" + (root_ / "Team").string() + "\"\n}");
    EXPECT_EQ(user_.cell->record.display_name, "Bea");
    EXPECT_EQ(recorder_.core->inner.library_folder, root_ / "Team");
    EXPECT_TRUE(stdfs::is_directory(root_ / "Team" / "guides"));
    EXPECT_TRUE(stdfs::exists(root_ / "Team" / ".zuvrak-library.json"));
    EXPECT_EQ(library::testing::names_in(app_data()), std::vector<std::string>{"recorder-settings.json"});
}

TEST_F(RecorderPreferencesTest, RefusalsWriteNothing) {
    const RecorderPreferences relative{.display_name = "Bea", .library_folder = "Guides"};
    EXPECT_EQ(save_recorder_preferences(recorder_, relative).error().code, "invalidPreferences");

    recorder_.core->inner.state_machine.lock()->state = capture::RecordingState::Recording{};
    auto busy = save_recorder_preferences(recorder_, new_preferences());
    EXPECT_EQ(busy.error().code, "recordingActive");
    EXPECT_EQ(busy.error().message, "Save or discard the current recording before changing these settings.");
    recorder_.core->inner.state_machine.lock()->state = capture::RecordingState::Idle{};

    user_.cell->record.app_data_folder.reset();
    auto not_ready = save_recorder_preferences(recorder_, new_preferences());
    EXPECT_EQ(not_ready.error().code, "notReady");
    EXPECT_EQ(not_ready.error().message, "The recorder is not initialized.");
    user_.cell->record.app_data_folder = app_data();

    EXPECT_FALSE(stdfs::exists(root_ / "Team"));
    EXPECT_FALSE(stdfs::exists(settings_file()));
    expect_values_unchanged();
}

TEST_F(RecorderPreferencesTest, AFailedRenameKeepsTheOldFileAndTheValuesInUse) {
    library::testing::write_text(settings_file(), "old");
    library::FaultyFileSystem failing;
    failing.fail_nth(library::FsOp::rename, 1);
    const library::ScopedDefaultFileSystem installed(failing);
    auto failed = save_recorder_preferences(recorder_, new_preferences());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "storageError");
    EXPECT_EQ(failed.error().message, "Input/output error (os error 5)");
    EXPECT_EQ(read_file(settings_file()), "old");
    EXPECT_EQ(library::testing::names_in(app_data()), std::vector<std::string>{"recorder-settings.json"});
    expect_values_unchanged();
    EXPECT_TRUE(stdfs::exists(root_ / "Team" / "guides"));  // made before the write, and kept
}

}  // namespace
}  // namespace pavix::app
