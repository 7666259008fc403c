// Where the application keeps its files: the portable probe and the roaming
// folder with its move from the legacy name.

#include "system/app_folder.h"

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "shell_fixture.h"

namespace pavix::app {
namespace {

using testing::ShellTest;
using testing::write_text_file;
namespace fs = std::filesystem;

TEST_F(ShellTest, APortableCopyNeedsAWritableProgramFolder) {
    const fs::path program = root_ / "portable" / "zuvrak-pavix.exe";
    fs::create_directories(program.parent_path());
    const fs::path data = program.parent_path() / "Pavix data";

    EXPECT_EQ(resolve_portable_data_folder({.package_full_name = "Zuvrak.Pavix_1.0.2.0_x64__abc", .program = program}),
              std::nullopt);
    EXPECT_EQ(resolve_portable_data_folder({.installer_kind = "nsis", .program = program}), std::nullopt);
    EXPECT_EQ(resolve_portable_data_folder({}), std::nullopt);
    EXPECT_FALSE(fs::exists(data));

    // A program folder that refuses new files counts as an installed copy.
    library::FaultyFileSystem refusing;
    refusing.fail_every(library::FsOp::create);
    EXPECT_EQ(resolve_portable_data_folder({.program = program}, refusing), std::nullopt);

    write_text_file(data / ".write-check", "left over");
    EXPECT_EQ(resolve_portable_data_folder({.program = program}), data);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_FALSE(fs::exists(data / ".write-check"));
}

TEST_F(ShellTest, APortableCopyKeepsEverythingInItsDataFolder) {
    const fs::path program = root_ / "portable" / "zuvrak-pavix.exe";
    fs::create_directories(program.parent_path());
    reset_app_folders_for_testing(PortableProbe{.program = program});
    framework::App& app = start({}, false);
    const fs::path data = program.parent_path() / "Pavix data";
    EXPECT_EQ(app_data_folder(app), data);
    EXPECT_EQ(app_local_data_folder(app), data / "Local");
    EXPECT_EQ(app_log_folder(app), data / "Logs");
}

TEST_F(ShellTest, AProfileSubfolderIsMadeOnlyInAProfileFolderOfTheUsersOwn) {
    fs::create_directories(root_ / "home");
    fs::permissions(root_ / "home", fs::perms(0777));
    EXPECT_EQ(profile_subfolder("Downloads"), std::nullopt);
    EXPECT_FALSE(fs::exists(root_ / "home" / "Downloads"));
    fs::permissions(root_ / "home", fs::perms(0755));
    EXPECT_EQ(profile_subfolder("Downloads"), root_ / "home" / "Downloads");
    EXPECT_TRUE(fs::is_directory(root_ / "home" / "Downloads"));
}

class RoamingFolderTest : public ShellTest {
protected:
    fs::path appdata() const { return root_ / "appdata"; }
    fs::path current() const { return appdata() / "Zuvrak" / "Pavix"; }
    fs::path legacy() const { return appdata() / "Zuvrak Pavix"; }
};

TEST_F(RoamingFolderTest, BothFoldersThereUsesTheNewOneAndLeavesTheLegacyOne) {
    write_text_file(current() / "libraries.json", "new");
    write_text_file(legacy() / "libraries.json", "old");
    framework::App& app = start({}, false);
    EXPECT_EQ(resolve_roaming_app_folder(app), current());
    EXPECT_EQ(testing::read_text_file(legacy() / "libraries.json"), "old");
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(RoamingFolderTest, TheLegacyFolderAloneIsMovedToTheNewPlace) {
    write_text_file(legacy() / "libraries.json", "old");
    framework::App& app = start({}, false);
    EXPECT_EQ(app_data_folder(app), current());
    EXPECT_EQ(testing::read_text_file(current() / "libraries.json"), "old");
    EXPECT_FALSE(fs::exists(legacy()));
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[INFO][zuvrak_pavix_lib::app_folder] moved " + legacy().string() +
                                                    " to " + current().string()});
    // Worked out once: a later change of the environment changes nothing.
    desktop_.set_environment("APPDATA", (root_ / "elsewhere").string());
    EXPECT_EQ(app_data_folder(app), current());
}

TEST_F(RoamingFolderTest, ALegacyPathThatIsAFileIsIgnored) {
    write_text_file(legacy(), "not a folder");
    framework::App& app = start({}, false);
    EXPECT_EQ(resolve_roaming_app_folder(app), current());
    EXPECT_FALSE(fs::exists(current()));
    EXPECT_TRUE(fs::is_regular_file(legacy()));
}

TEST_F(RoamingFolderTest, WithoutAppDataTheFrameworkFolderIsUsed) {
    write_text_file(legacy() / "libraries.json", "old");
    desktop_.unset_environment("APPDATA");
    framework::App& app = start({}, false);
    EXPECT_EQ(resolve_roaming_app_folder(app), app.paths().data);
    EXPECT_TRUE(fs::exists(legacy()));
}

TEST_F(RoamingFolderTest, AFailedMoveKeepsUsingTheLegacyFolder) {
    write_text_file(legacy() / "libraries.json", "old");
    framework::App& app = start({}, false);
    library::FaultyFileSystem faulty;
    faulty.fail_nth(library::FsOp::rename, 1);
    EXPECT_EQ(resolve_roaming_app_folder(app, faulty), legacy());
    EXPECT_TRUE(fs::exists(legacy() / "libraries.json"));
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[WARN][zuvrak_pavix_lib::app_folder] couldn't move " + legacy().string() +
                                     " to " + current().string() + " ("))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); using it where it is")) << lines[0];
}

}  // namespace
}  // namespace pavix::app
