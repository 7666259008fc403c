// Settings, backup and brand files: which paths each kind takes, the size
// limits, and the text passed through untouched.

#include "user_files/user_files.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "command_answers.h"
#include "pavix/library/fs/posix_file_system.h"
#include "support/temp_folder.h"

namespace pavix::app {
namespace {

using library::PathRules;
using library::testing::TempFolder;
using testing::expect_command_error;
using testing::expect_framework_error;
using testing::expect_value;
using testing::json_text;
namespace fs = std::filesystem;

constexpr std::string_view kChooseSettings = "Choose a Pavix settings file (.zuvsettings).";

TEST(UserFilePaths, EachKindTakesDriveAndSharePathsWithItsExtension) {
    struct Case {
        const UserFileKind* kind;
        std::string_view path;
        bool accepted;
    };
    const Case cases[] = {
        {&kSettingsFile, "C:/x/a.zuvsettings", true},
        {&kSettingsFile, R"(C:\x\a.b.zuvsettings)", true},
        {&kBrandFile, R"(\\server\share\a.zuvbrand)", true},
        {&kBrandFile, R"(\\?\C:\a.zuvbrand)", true},
        {&kBackupFile, R"(\\?\UNC\s\sh\a.ZUVBACKUP)", true},
        {&kBackupFile, R"(D:\Backups\Mine.ZuvBackup)", true},
        {&kBrandFile, R"(\\.\C:\a.zuvbrand)", false},
        {&kBrandFile, R"(\\?\Volume{1}\a.zuvbrand)", false},
        {&kSettingsFile, "C:a.zuvsettings", false},
        {&kSettingsFile, "a.zuvsettings", false},
        {&kSettingsFile, R"(\x\a.zuvsettings)", false},
        {&kSettingsFile, R"(C:\x\.zuvsettings)", false},
        {&kSettingsFile, R"(C:\x\a.zuvsettings.bak)", false},
        {&kSettingsFile, R"(C:\x\a.zuvbackup)", false},
        {&kSettingsFile, R"(C:\x\..)", false},
        {&kSettingsFile, "/home/ann/a.zuvsettings", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto checked = check_user_file_path(*c.kind, c.path, PathRules::windows);
        EXPECT_EQ(checked.has_value(), c.accepted);
        if (!checked) {
            EXPECT_EQ(checked.error().code, c.kind->code);
            EXPECT_EQ(checked.error().message, c.kind->message);
        }
    }
    EXPECT_TRUE(check_user_file_path(kSettingsFile, "/home/ann/a.zuvsettings", PathRules::posix));
    EXPECT_FALSE(check_user_file_path(kSettingsFile, "ann/a.zuvsettings", PathRules::posix));
}

class UserFilesTest : public ::testing::Test {
protected:
    framework::Answer call(std::string command, std::string_view args) {
        return framework::call_as_page(*app_, std::move(command), "main", testing::json_args(args));
    }
    framework::Answer write(std::string command, const fs::path& file, std::string_view contents) {
        return call(std::move(command),
                    R"({"path":)" + json_text(file.string()) + R"(,"contents":)" + json_text(contents) + "}");
    }
    framework::Answer read(std::string command, const fs::path& file) {
        return call(std::move(command), R"({"path":)" + json_text(file.string()) + "}");
    }

    TempFolder folder_;
    testing::Services services_;
    std::unique_ptr<framework::App> app_ = testing::make_app(services_, testing::all_to_main());
};

TEST_F(UserFilesTest, WritesAndReadsTheTextAsItIs) {
    const fs::path file = folder_ / "Mine.ZUVSETTINGS";
    const std::string text = "\xEF\xBB\xBF{\"a\": \"\xC3\xA9\"}\r\n";  // a byte-order mark stays
    expect_value(write("settings_write_file", file, text), "null");
    EXPECT_EQ(library::testing::read_text(file), text);
    expect_value(read("settings_read_file", file), json_text(text));
    expect_value(write("settings_write_file", file, "second"), "null");  // replaced whole
    expect_value(read("settings_read_file", file), json_text("second"));
    EXPECT_EQ(library::testing::names_in(folder_.path()), std::vector<std::string>{"Mine.ZUVSETTINGS"});

    expect_value(write("backup_write_file", folder_ / "b.zuvbackup", ""), "null");
    expect_value(read("backup_read_file", folder_ / "b.zuvbackup"), R"("")");
    expect_value(write("brands_write_file", folder_ / "c.zuvbrand", "{}"), "null");
    expect_value(read("brands_read_file", folder_ / "c.zuvbrand"), R"("{}")");
}

TEST_F(UserFilesTest, TheKindsNeverTakeEachOthersFiles) {
    library::testing::write_text(folder_ / "b.zuvbackup", "{}");
    expect_command_error(read("settings_read_file", folder_ / "b.zuvbackup"), "notSettingsFile", kChooseSettings);
    expect_command_error(write("brands_write_file", folder_ / "b.zuvbackup", "{}"), "notBrandFile",
                         "Choose a Pavix brand file (.zuvbrand).");
    expect_command_error(read("backup_read_file", folder_ / "a.zuvsettings"), "notBackupFile",
                         "Choose a Pavix backup file (.zuvbackup).");
    expect_command_error(write("settings_write_file", "a.zuvsettings", "{}"), "notSettingsFile", kChooseSettings);
}

TEST_F(UserFilesTest, HoldsTheSettingsKindToItsLimit) {
    const fs::path file = folder_ / "a.zuvsettings";
    const std::string at_limit(262'144, 'x');
    expect_value(write("settings_write_file", file, at_limit), "null");
    EXPECT_EQ(fs::file_size(file), 262'144u);
    expect_command_error(write("settings_write_file", folder_ / "b.zuvsettings", at_limit + "x"), "notSettingsFile",
                         "That is too large to save.");
    EXPECT_FALSE(fs::exists(folder_ / "b.zuvsettings"));
    expect_value(read("settings_read_file", file), json_text(at_limit));

    library::testing::write_text(file, at_limit + "x");
    expect_command_error(read("settings_read_file", file), "notSettingsFile", kChooseSettings);
}

TEST_F(UserFilesTest, StorageFailuresCarryTheSystemsText) {
    const fs::path missing_folder = folder_ / "gone" / "a.zuvsettings";
    expect_command_error(write("settings_write_file", missing_folder, "{}"), "storage",
                         "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(folder_ / "gone"));
    expect_command_error(read("settings_read_file", missing_folder), "storage",
                         "No such file or directory (os error 2)");

    library::testing::write_text(folder_ / "a.zuvsettings", "ok \xFF");
    expect_command_error(read("settings_read_file", folder_ / "a.zuvsettings"), "storage",
                         "stream did not contain valid UTF-8");
    fs::create_directory(folder_ / "folder.zuvsettings");
    expect_command_error(read("settings_read_file", folder_ / "folder.zuvsettings"), "storage",
                         "Is a directory (os error 21)");
}

TEST_F(UserFilesTest, ArgumentsAreCheckedBeforeTheFile) {
    expect_framework_error(call("settings_write_file", R"({"path":"/nowhere/a.zuvsettings"})"),
                           "command settings_write_file missing required key contents");
    expect_framework_error(call("backup_read_file", R"({"path":5})"),
                           "invalid args `path` for command `backup_read_file`: invalid type: integer `5`, expected a "
                           "string");
}

// Grows the file just before it is read, and keeps how much was asked for.
class GrowingFileSystem final : public library::PosixFileSystem {
public:
    std::expected<std::string, library::IoError> read_file(const library::Path& path, std::uint64_t limit) override {
        library::testing::write_text(path, std::string(1'000'000, 'x'));
        auto read = PosixFileSystem::read_file(path, limit);
        if (read) bytes_read = read->size();
        return read;
    }
    std::size_t bytes_read = 0;
};

TEST(UserFileRead, AFileThatGrowsAfterItsSizeWasReadIsNeverLoadedWhole) {
    TempFolder folder;
    const fs::path file = folder / "a.zuvsettings";
    library::testing::write_text(file, "{}");
    GrowingFileSystem growing;
    const auto text = read_user_file(kSettingsFile, file.string(), growing);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().code, "notSettingsFile");
    EXPECT_EQ(text.error().message, kChooseSettings);
    EXPECT_EQ(growing.bytes_read, 262'145u);
}

}  // namespace
}  // namespace pavix::app
