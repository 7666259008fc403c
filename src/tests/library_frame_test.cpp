// The library command frame: the first load of the list of libraries, with
// the organisation policy's libraries; library ids; the store's errors as
// CommandErrors with their log lines; the lock owner; argument reading.

#include <gtest/gtest.h>

#include <algorithm>

#include "library/frame.h"
#include "library_fixture.h"
#include "pavix/json/write.h"
#include "pavix/library/util/library_registry.h"

namespace pavix::app {
namespace {

using library::LibraryError;
using testing::LibraryTest;
namespace stdfs = std::filesystem;

class LibraryFrameTest : public LibraryTest {
protected:
    [[nodiscard]] json::Value libraries_file() const {
        return library::testing::parse_file(app_data() / "libraries.json");
    }
    [[nodiscard]] std::vector<std::string> listed_paths() const {
        std::vector<std::string> paths;
        const json::Value file = libraries_file();
        for (const json::Value& entry : *file["libraries"].as_array())
            paths.emplace_back(entry["path"].as_str().value_or(""));
        return paths;
    }
    [[nodiscard]] std::vector<std::string> policy_lines() const {
        std::vector<std::string> lines;
        for (const std::string& line : log_lines())
            if (line.starts_with("[WARN][zuvrak_pavix_lib::library] policy:")) lines.push_back(line);
        return lines;
    }
    framework::Answer list(std::string_view library_id = "lib1") {
        return call("library_list_guides", json::Object{{"libraryId", std::string(library_id)}});
    }
};

TEST_F(LibraryFrameTest, BeforeSetupNothingLoadsAndTheNextCallAfterItDoes) {
    user_.cell->record.app_data_folder.reset();
    expect_error(list(), "notReady", "The library folder is not initialized.");
    user_.cell->record.app_data_folder = app_data();
    recorder_.core->inner.library_folder.reset();
    expect_error(list(), "notReady", "The library folder is not initialized.");
    EXPECT_FALSE(stdfs::exists(app_data() / "libraries.json"));

    recorder_.core->inner.library_folder = library_folder();
    expect_value(list(), "[]");
    EXPECT_EQ(libraries_file()["defaultId"], json::Value("lib1"));
}

TEST_F(LibraryFrameTest, TheFirstCallLoadsTheListBeforeItsIdIsChecked) {
    expect_error(list("a.b"), "invalidId", "The library id is invalid.");
    EXPECT_TRUE(stdfs::exists(app_data() / "libraries.json"));
    for (const std::string& id : {std::string(129, 'a'), std::string("a b"), std::string(""), std::string("ä")}) {
        SCOPED_TRACE(id);
        expect_error(list(id), "invalidId", "The library id is invalid.");
    }
    expect_error(list("LIB1"), "libraryNotFound", "That library isn't in your list of libraries.");
    expect_error(list(std::string(128, 'a')), "libraryNotFound", "That library isn't in your list of libraries.");
}

TEST_F(LibraryFrameTest, AListSavedByANewerVersionIsRefusedAndKept) {
    library::testing::write_text(app_data() / "libraries.json",
                                 R"({"formatVersion": 2, "defaultId": "x", "libraries": []})");
    expect_error(list(), "newerFormat", "This guide was made by a newer version of Pavix.");
    EXPECT_EQ(libraries_file()["formatVersion"], json::Value(2));
}

TEST_F(LibraryFrameTest, MissingOrMistypedArgumentsAreTheFrameworksPlainText) {
    add_guide("g1");
    struct Case {
        const char* command;
        const char* args;
        std::string text;
    };
    const Case cases[] = {
        {"library_list_guides", "{}", "command library_list_guides missing required key libraryId"},
        {"library_list_guides", R"({"libraryId":5})",
         "invalid args `libraryId` for command `library_list_guides`: invalid type: integer `5`, expected a string"},
        {"library_load_guide", R"({"libraryId":"lib1"})", "command library_load_guide missing required key guideId"},
        {"library_guide_stats", R"({"guideId":"g1"})", "command library_guide_stats missing required key libraryId"},
        {"library_guide_meta", R"({"libraryId":"lib1","guideId":null})",
         "invalid args `guideId` for command `library_guide_meta`: invalid type: null, expected a string"},
        {"library_open_for_editing", R"({"libraryId":"lib1","guideId":"g1"})",
         "command library_open_for_editing missing required key takeOver"},
        {"library_open_for_editing", R"({"libraryId":"lib1","guideId":"g1","takeOver":"yes"})",
         R"(invalid args `takeOver` for command `library_open_for_editing`: invalid type: string "yes", expected a boolean)"},
        {"library_release_lock", R"({"libraryId":"lib1"})",
         "command library_release_lock missing required key guideId"},
        {"library_save_guide", R"({"libraryId":"lib1","guideId":"g1"})",
         "command library_save_guide missing required key guide"},
        {"library_save_step", R"({"libraryId":"lib1","guideId":"g1"})",
         "command library_save_step missing required key step"},
        {"library_delete_step", R"({"libraryId":"lib1","guideId":"g1","stepId":1})",
         "invalid args `stepId` for command `library_delete_step`: invalid type: integer `1`, expected a string"},
        {"library_create_guide", R"({"libraryId":"lib1"})", "command library_create_guide missing required key title"},
        {"library_load_image", R"({"libraryId":"lib1","guideId":"g1","mediaId":"m1"})",
         "command library_load_image missing required key thumbnail"},
        {"library_load_image", R"({"libraryId":"lib1","guideId":"g1","mediaId":"m1","thumbnail":1})",
         "invalid args `thumbnail` for command `library_load_image`: invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        expect_text_error(call(c.command, c.args), c.text);
    }
    // Nothing ran: not even the list of libraries was loaded.
    EXPECT_FALSE(stdfs::exists(app_data() / "libraries.json"));
}

TEST_F(LibraryFrameTest, PolicyLibrariesAreAddedOnceAndAMissingFolderIsLogged) {
    stdfs::create_directories(root_ / "Team");
    std::string shouting = (root_ / "TEAM").string();
    std::transform(shouting.begin(), shouting.end(), shouting.begin(), [](unsigned char c) { return std::toupper(c); });
    set_policy({"Team = " + (root_ / "Team").string(), "Later = " + (root_ / "Later").string(),
                "Team again = " + shouting + "/", "Default again = " + (root_ / "guides").string() + "//"});
    // "Default again" names the default library's folder in other case and
    // with separators after it: the same library, although here (unlike on
    // Windows) that spelling is a folder of its own.
    stdfs::create_directories(root_ / "guides");
    expect_value(list(), "[]");
    EXPECT_EQ(listed_paths(), (std::vector<std::string>{library_folder().string(), (root_ / "Team").string()}));
    EXPECT_EQ(policy_lines(),
              (std::vector<std::string>{"[WARN][zuvrak_pavix_lib::library] policy: library 2 folder not found yet"}));
    EXPECT_TRUE(stdfs::exists(root_ / "Team" / ".zuvrak-library.json"));

    // Applied once per run: a later command changes nothing.
    stdfs::create_directories(root_ / "Later");
    expect_value(list(), "[]");
    EXPECT_EQ(listed_paths().size(), 2u);
}

TEST_F(LibraryFrameTest, ThePolicysDefaultLibraryByNameBecomesTheDefaultWithThePreferences) {
    stdfs::create_directories(root_ / "Team");
    set_policy({"Team = " + (root_ / "Team").string()}, "tEAM");
    expect_value(list(), "[]");
    const json::Value file = libraries_file();
    const json::Value& team = file["libraries"].as_array()->back();
    EXPECT_EQ(file["defaultId"], team["id"]);
    EXPECT_EQ(recorder_.core->inner.library_folder, root_ / "Team");
    EXPECT_EQ(library::testing::parse_file(app_data() / "recorder-settings.json"),
              json::Value(json::Object{{"displayName", "Ann Example"}, {"libraryFolder", (root_ / "Team").string()}}));
    EXPECT_TRUE(policy_lines().empty());
}

TEST_F(LibraryFrameTest, ARefusedPreferencesWriteLeavesTheDefaultSilently) {
    stdfs::create_directories(root_ / "Team");
    set_policy({"Team = " + (root_ / "Team").string()}, (root_ / "team").string() + "/");
    int writes = 0;
    managed_service().save_preferences = [&](const RecorderPreferences&) -> std::expected<void, CommandError> {
        ++writes;
        return std::unexpected(CommandError{"recordingActive", "busy"});
    };
    expect_value(list(), "[]");
    EXPECT_EQ(writes, 1);  // the policy named the folder, in other case and with a separator
    EXPECT_EQ(libraries_file()["defaultId"], json::Value("lib1"));
    EXPECT_TRUE(policy_lines().empty());
}

TEST_F(LibraryFrameTest, AFailedListWriteSavesTheOldFolderBack) {
    stdfs::create_directories(root_ / "Team");
    set_policy({"Team = " + (root_ / "Team").string()}, "Team");
    std::vector<std::string> saved;
    managed_service().save_preferences =
        [&](const RecorderPreferences& preferences) -> std::expected<void, CommandError> {
        saved.push_back(preferences.library_folder);
        if (saved.size() == 1) fs_.fail_nth(library::FsOp::rename, 1);  // the list's write comes next
        return {};
    };
    expect_value(list(), "[]");
    EXPECT_EQ(saved, (std::vector<std::string>{(root_ / "Team").string(), library_folder().string()}));
    EXPECT_EQ(libraries_file()["defaultId"], json::Value("lib1"));
    EXPECT_EQ(policy_lines(), (std::vector<std::string>{
                                  "[WARN][zuvrak_pavix_lib::library] policy: default library not set: Pavix could not "
                                  "read or write the library: Input/output error (os error 5)"}));
}

TEST_F(LibraryFrameTest, APolicyDefaultThatNamesNoLibraryIsLogged) {
    set_policy({}, "Nowhere");
    expect_value(list(), "[]");
    EXPECT_EQ(
        policy_lines(),
        (std::vector<std::string>{"[WARN][zuvrak_pavix_lib::library] policy: default library not found: Nowhere"}));
}

TEST_F(LibraryFrameTest, StoreErrorsBecomeCommandErrorsAndTheSeriousOnesAreLogged) {
    const library::IoError io(library::IoErrorKind::other, "Input/output error (os error 5)");
    const json::Error damaged{.message = "EOF while parsing a value", .line = 3, .column = 7};
    struct Case {
        LibraryError error;
        std::string_view code;
        std::string message;
        std::string log;  // "" when nothing is logged
    };
    const Case cases[] = {
        {LibraryError::invalid_id("guide"), "invalidId", "The guide id is invalid.", ""},
        {LibraryError::invalid("Enter a title."), "invalidRequest", "Enter a title.", ""},
        {LibraryError::library_not_found(), "libraryNotFound", "That library isn't in your list of libraries.", ""},
        {LibraryError::library_exists(), "libraryExists", "That folder is already one of your libraries.", ""},
        {LibraryError::default_library(), "defaultLibrary",
         "The default library can't be removed. Make another library the default first.", ""},
        {LibraryError::guide_not_found(), "guideNotFound",
         "The guide was not found. It may have been moved or deleted.", ""},
        {LibraryError::guide_exists(), "guideExists", "A guide with this id already exists in the library.", ""},
        {LibraryError::version_not_found(), "versionNotFound", "That version of the guide was not found.", ""},
        {LibraryError::trash_not_found(), "trashNotFound", "That guide is no longer in the bin.", ""},
        {LibraryError::image_not_found(), "imageNotFound", "The image was not found.", ""},
        {LibraryError::newer_format(), "newerFormat", "This guide was made by a newer version of Pavix.", ""},
        {LibraryError::unsupported_image("it is empty"), "unsupportedImage", "This image can't be used: it is empty",
         ""},
        {LibraryError::import_rejected("it has more than 5 entries"), "importRejected", "it has more than 5 entries",
         "[WARN][zuvrak_pavix_lib::library] Import refused: This file can't be imported: it has more than 5 entries"},
        {LibraryError::move_incomplete("disk full"), "moveIncomplete",
         "The guide was copied, but the original could not be moved to the bin: disk full",
         "[ERROR][zuvrak_pavix_lib::library] Library operation failed: The guide was copied, but the original could "
         "not be moved to the bin: disk full"},
        {LibraryError::originals_left(2), "originalsLeft",
         "The blur is burned in, but 2 original screenshots couldn't be deleted yet.", ""},
        {LibraryError(io), "storageError", "Input/output error (os error 5)",
         "[ERROR][zuvrak_pavix_lib::library] Library operation failed: Pavix could not read or write the library: "
         "Input/output error (os error 5)"},
        {LibraryError(damaged), "damagedFile",
         "A file in the library is damaged: EOF while parsing a value at line 3 "
         "column 7",
         "[ERROR][zuvrak_pavix_lib::library] Library operation failed: A file in the library is damaged: EOF while "
         "parsing a value at line 3 column 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::size_t lines_before = log_lines().size();
        const CommandError converted = library_error_to_command_error(c.error);
        EXPECT_EQ(converted.code, c.code);
        EXPECT_EQ(converted.message, c.message);
        const auto lines = log_lines();
        if (c.log.empty()) {
            EXPECT_EQ(lines.size(), lines_before);
        } else {
            ASSERT_EQ(lines.size(), lines_before + 1);
            EXPECT_EQ(lines.back(), c.log);
        }
    }
    EXPECT_EQ(json_error_to_command_error(damaged).message, "EOF while parsing a value at line 3 column 7");
    EXPECT_EQ(json_error_to_command_error({.message = "missing field `id`"}).message, "missing field `id`");
    EXPECT_EQ(io_error_to_command_error(io).code, "storageError");
}

TEST_F(LibraryFrameTest, TheLockOwnerIsTheTrimmedAuthorOnThisPc) {
    const library::LockOwner owner = make_lock_owner(*locks_.locks, " \t Ann Example\u3000");
    EXPECT_EQ(owner.name, "Ann Example");
    EXPECT_EQ(owner.pc, "DESK-7");
    EXPECT_EQ(owner.session, kSession);
    desktop_.unset_environment("COMPUTERNAME");
    const library::LockOwner nobody = make_lock_owner(*locks_.locks, "   ");
    EXPECT_EQ(nobody.name, "Someone");
    EXPECT_EQ(nobody.pc, "");
}

TEST(PolicyFolderKey, IgnoresCaseTrailingSeparatorsAndTheKindOfSlash) {
    EXPECT_EQ(policy_folder_key(R"(D:\Team\Guides\/)"), R"(d:\team\guides)");
    EXPECT_EQ(policy_folder_key("C:/Shared/Guides"), R"(c:\shared\guides)");
    EXPECT_TRUE(same_policy_folder(R"(C:\Shared\Guides\)", "c:/shared/guides"));
    EXPECT_EQ(policy_folder_key(R"(C:\)"), "c:");
    EXPECT_TRUE(same_policy_folder("/srv/Guides", "/SRV/guides//"));
    EXPECT_TRUE(same_policy_folder("/srv/ÄRGER", "/srv/ärger"));
    EXPECT_FALSE(same_policy_folder("/srv/guides", "/srv/guides2"));
    EXPECT_TRUE(same_policy_folder("/srv/a/b", "/srv/a\\b"));
}

}  // namespace
}  // namespace pavix::app
