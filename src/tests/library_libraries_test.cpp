// The list of libraries and its registration commands: the facts of each
// entry (default, managed, synced, guide count), the policy's guards, the
// default library moving with the recorder preferences, refusals that leave
// the list as it was, and opening a library folder in Explorer.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "library/library_list.h"
#include "library_fixture.h"
#include "pavix/json/write.h"
#include "system/shell_open.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

class LibraryLibrariesTest : public LibraryTest {
protected:
    LibraryLibrariesTest() { reset_sync_roots_for_testing(); }
    ~LibraryLibrariesTest() override { reset_sync_roots_for_testing(); }

    // A library folder whose marker holds `id`.
    stdfs::path library_with_marker(const stdfs::path& folder, std::string_view id) {
        library::testing::write_text(folder / ".zuvrak-library.json",
                                     fmt::format(R"({{"formatVersion": 1, "id": "{}", "name": "Marked"}})", id));
        stdfs::create_directories(folder / "guides");
        return folder;
    }
    framework::Answer add(std::string_view name, const std::string& folder) {
        return call("library_add_library", json::Object{{"name", std::string(name)}, {"path", folder}});
    }
    framework::Answer by_id(std::string command, std::string_view library_id) {
        return call(std::move(command), json::Object{{"libraryId", std::string(library_id)}});
    }
    framework::Answer rename(std::string_view library_id, std::string_view name) {
        return call("library_rename_library",
                    json::Object{{"libraryId", std::string(library_id)}, {"name", std::string(name)}});
    }
    [[nodiscard]] json::Value listed() {
        const framework::Answer answer = call("library_list_libraries", "{}");
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        return *json::parse_json_value(answer.body);
    }
    // The listed entry of a folder.
    [[nodiscard]] json::Value listed_entry(const stdfs::path& folder) {
        const json::Value all = listed();
        for (const json::Value& entry : *all.as_array())
            if (entry["path"] == json::Value(folder.string())) return entry;
        ADD_FAILURE() << "not listed: " << folder;
        return {};
    }
    [[nodiscard]] static std::string entry_json(std::string_view id, std::string_view name, const stdfs::path& folder,
                                                bool is_default, bool managed, bool synced, int guides) {
        std::string out;
        json::Writer(out, json::Layout::compact)
            .begin_object()
            .key("id")
            .string(id)
            .key("name")
            .string(name)
            .key("path")
            .string(folder.string())
            .key("isDefault")
            .boolean(is_default)
            .key("managed")
            .boolean(managed)
            .key("synced")
            .boolean(synced)
            .key("guideCount")
            .integer(guides)
            .end_object();
        return out;
    }
    [[nodiscard]] std::string libraries_file_text() const { return read_file(app_data() / "libraries.json"); }
};

TEST_F(LibraryLibrariesTest, ListsEveryLibraryInListOrderWithDefaultByBytes) {
    expect_value(call("library_list_libraries", "{}"),
                 "[" + entry_json("lib1", "My guides", library_folder(), true, false, false, 0) + "]");
    // An id that differs from the default only in letter case is another library.
    const stdfs::path other = library_with_marker(root_ / "Other", "LIB1");
    expect_value(add("  Other  ", other.string()), entry_json("LIB1", "Other", other, false, false, false, 0));
    const json::Value all = listed();
    ASSERT_EQ(all.as_array()->size(), 2u);
    EXPECT_EQ((*all.as_array())[1],
              *json::parse_json_value(entry_json("LIB1", "Other", other, false, false, false, 0)));
}

TEST_F(LibraryLibrariesTest, CountsOnlyGuideFoldersWhoseDocumentCarriesTheirName) {
    add_guide("ok");
    add_guide("ok2", R"({"id": "ok2"})");
    add_guide("abc", R"({"formatVersion": 1, "id": "abd"})");
    add_guide("arr", "[]");
    add_guide("num", R"({"formatVersion": 1, "id": 5})");
    add_guide(".finalizing-abc", R"({"formatVersion": 1, "id": ".finalizing-abc"})");
    add_guide("bad", "{");
    stdfs::create_directories(library_folder() / "guides" / "empty");
    library::testing::write_text(library_folder() / "guides" / "plain", R"({"id": "plain"})");
    const stdfs::path elsewhere = library::testing::make_guide(root_ / "Elsewhere", "link");
    stdfs::create_directory_symlink(elsewhere, library_folder() / "guides" / "link");
    EXPECT_EQ(listed_entry(library_folder())["guideCount"], json::Value(2u));

    // A library whose folder is gone is still listed, with no guides.
    const stdfs::path gone = root_ / "Gone";
    ASSERT_EQ(add("Gone", gone.string()).kind, framework::Answer::Kind::value);
    library::testing::make_guide(gone, "g1");
    EXPECT_EQ(listed_entry(gone)["guideCount"], json::Value(1u));
    stdfs::remove_all(gone);
    EXPECT_EQ(listed_entry(gone)["guideCount"], json::Value(0u));
}

TEST_F(LibraryLibrariesTest, SyncedLibrariesLieInASyncRootFromTheEnvironmentOrTheRegistry) {
    desktop_.set_environment("OneDrive", (root_ / "OneDrive").string() + "/");
    desktop_.set_environment("OneDriveCommercial", "");  // an empty root never matches
    load_registry(json::to_json_compact(json::Object{
        {R"(HKCU\Software\SyncEngines\Providers\OneDrive\Business1)",
         json::Object{{"MountPoint", (root_ / "Biz").string()}}},
        {R"(HKCU\Software\SyncEngines\Providers\OneDrive\Blank)", json::Object{{"MountPoint", "  "}}},
        {R"(HKCU\Software\SyncEngines\Providers\OneDrive\Number)", json::Object{{"MountPoint", 1}}},
    }));
    const std::pair<stdfs::path, bool> cases[] = {
        {root_ / "OneDrive", true},             // the root itself
        {root_ / "ONEDRIVE" / "Guides", true},  // inside it, letter case aside
        {root_ / "OneDrive2" / "Guides", false},
        {root_ / "Biz" / "Team", true},
        {root_ / "Plain", false},
    };
    for (const auto& [folder, synced] : cases) {
        SCOPED_TRACE(folder);
        const framework::Answer added = add("L", folder.string());
        ASSERT_EQ(added.kind, framework::Answer::Kind::value) << added.body;
        EXPECT_EQ((*json::parse_json_value(added.body))["synced"], json::Value(synced));
        EXPECT_EQ(listed_entry(folder)["synced"], json::Value(synced));
    }
    EXPECT_EQ(sync_roots(),
              (std::vector<std::string>{(root_ / "OneDrive").string() + "/", "", (root_ / "Biz").string()}));
    // Read once per run: a root set later counts only in the next run.
    desktop_.set_environment("OneDriveConsumer", (root_ / "Plain").string());
    EXPECT_EQ(listed_entry(root_ / "Plain")["synced"], json::Value(false));
}

TEST(SyncPathKey, FoldsSlashesCaseAndTrailingSeparators) {
    EXPECT_EQ(sync_path_key(R"(C:\Users\Someone\OneDrive\)"), R"(c:\users\someone\onedrive)");
    EXPECT_EQ(sync_path_key("C:/Users/Someone/OneDrive//"), R"(c:\users\someone\onedrive)");
    EXPECT_EQ(sync_path_key(R"(\\/)"), "");
    const std::vector<std::string> one_drive{R"(C:\Users\someone\OneDrive\)"};
    EXPECT_TRUE(inside_sync_root(R"(c:\users\someone\onedrive\Guides)", one_drive));
    EXPECT_TRUE(inside_sync_root("C:/Users/someone/OneDrive/Guides", one_drive));
    EXPECT_TRUE(inside_sync_root(R"(C:\Users\someone\OneDrive)", one_drive));
    EXPECT_FALSE(inside_sync_root(R"(C:\Users\someone\OneDrive2\Guides)", one_drive));
    const std::vector<std::string> drive{R"(C:\)"};
    EXPECT_TRUE(inside_sync_root(R"(C:\Data\Guides)", drive));
    EXPECT_FALSE(inside_sync_root(R"(D:\Data\Guides)", drive));
    EXPECT_FALSE(inside_sync_root(R"(C:\Data)", {"", "\\"}));
}

TEST_F(LibraryLibrariesTest, MakingALibraryTheDefaultMovesThePreferencesWithIt) {
    const stdfs::path other = library_with_marker(root_ / "Other", "other1");
    ASSERT_EQ(add("Other", other.string()).kind, framework::Answer::Kind::value);
    expect_value(by_id("library_set_default_library", "other1"),
                 entry_json("other1", "Other", other, true, false, false, 0));
    EXPECT_EQ(library::testing::parse_file(app_data() / "libraries.json")["defaultId"], json::Value("other1"));
    EXPECT_EQ(recorder_.core->inner.library_folder, other);
    EXPECT_EQ(listed_entry(library_folder())["isDefault"], json::Value(false));
    expect_error(by_id("library_set_default_library", "nope"), "libraryNotFound",
                 "That library isn't in your list of libraries.");
    expect_error(by_id("library_set_default_library", "a.b"), "invalidId", "The library id is invalid.");
}

TEST_F(LibraryLibrariesTest, ARecordingOrAFailedListWriteLeavesTheDefaultWhereItWas) {
    const stdfs::path other = library_with_marker(root_ / "Other", "other1");
    ASSERT_EQ(add("Other", other.string()).kind, framework::Answer::Kind::value);
    const std::string before = libraries_file_text();

    recorder_.core->inner.state_machine.lock()->state = capture::RecordingState::Recording{};
    expect_error(by_id("library_set_default_library", "other1"), "recordingActive",
                 "Save or discard the current recording before changing these settings.");
    recorder_.core->inner.state_machine.lock()->state = capture::RecordingState::Idle{};
    EXPECT_EQ(libraries_file_text(), before);
    EXPECT_EQ(recorder_.core->inner.library_folder, library_folder());

    fs_.fail_nth(library::FsOp::rename, 1);  // the list's atomic write
    expect_error(by_id("library_set_default_library", "other1"), "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(libraries_file_text(), before);
    EXPECT_EQ(recorder_.core->inner.library_folder, library_folder());  // saved back
    EXPECT_EQ(library::testing::parse_file(app_data() / "recorder-settings.json")["libraryFolder"],
              json::Value(library_folder().string()));
    EXPECT_EQ(listed_entry(library_folder())["isDefault"], json::Value(true));
}

TEST_F(LibraryLibrariesTest, ThePolicysDefaultCannotBeChangedWhateverTheId) {
    set_policy({}, "Nowhere");
    for (const char* id : {"lib1", "nope", "a.b"}) {
        SCOPED_TRACE(id);
        expect_error(by_id("library_set_default_library", id), "setByPolicy",
                     "Your organisation manages this setting, so it can't be changed here.");
    }
}

TEST_F(LibraryLibrariesTest, PolicyLibrariesCanBeNeitherRenamedNorRemoved) {
    const stdfs::path team = root_ / "Team";
    stdfs::create_directories(team);
    // The policy names the default too; written with the other slash, it is the same folder.
    std::string backslashed = (root_ / "Shared").string();
    std::ranges::replace(backslashed, '/', '\\');
    set_policy({"Team = " + team.string(), "Shared = " + backslashed + "\\"}, "Team");
    const json::Value team_entry = listed_entry(team);
    EXPECT_EQ(team_entry["managed"], json::Value(true));
    EXPECT_EQ(team_entry["isDefault"], json::Value(true));
    const std::string team_id(team_entry["id"].as_str().value_or(""));
    const std::string refused = "Your organisation manages this setting, so it can't be changed here.";
    expect_error(by_id("library_remove_library", team_id), "setByPolicy", refused);  // not "defaultLibrary"
    expect_error(rename(team_id, "Fine name"), "setByPolicy", refused);

    const framework::Answer shared = add("Shared", (root_ / "Shared").string());
    ASSERT_EQ(shared.kind, framework::Answer::Kind::value) << shared.body;
    const json::Value shared_entry = *json::parse_json_value(shared.body);
    EXPECT_EQ(shared_entry["managed"], json::Value(true));
    const std::string shared_id(shared_entry["id"].as_str().value_or(""));
    expect_error(rename(shared_id, "Fine name"), "setByPolicy", refused);
    expect_error(by_id("library_remove_library", shared_id), "setByPolicy", refused);
    expect_value(by_id("library_remove_library", "lib1"), "null");  // an ordinary library goes
}

TEST_F(LibraryLibrariesTest, RemovingKeepsTheFolderAndReAddingGivesTheMarkersId) {
    expect_error(by_id("library_remove_library", "lib1"), "defaultLibrary",
                 "The default library can't be removed. Make another library the default first.");
    const stdfs::path other = library_with_marker(root_ / "Other", "other1");
    library::testing::make_guide(other, "g1");
    ASSERT_EQ(add("Other", other.string()).kind, framework::Answer::Kind::value);
    expect_value(by_id("library_remove_library", "other1"), "null");
    EXPECT_EQ(listed().as_array()->size(), 1u);
    EXPECT_TRUE(stdfs::exists(other / ".zuvrak-library.json"));
    EXPECT_TRUE(stdfs::exists(other / "guides" / "g1" / "guide.json"));
    expect_value(add("Again", other.string()), entry_json("other1", "Again", other, false, false, false, 1));
    expect_error(by_id("library_remove_library", "nope"), "libraryNotFound",
                 "That library isn't in your list of libraries.");
}

TEST_F(LibraryLibrariesTest, RenamingTrimsAndCountsCharactersNotUnits) {
    const std::string refused = "Enter a library name of 1 to 120 characters.";
    expect_error(rename("lib1", " \t "), "invalidRequest", refused);
    std::string astral;
    for (int i = 0; i < 120; ++i) astral += "\U0001F600";
    expect_value(rename("lib1", " " + astral + " "),
                 entry_json("lib1", astral, library_folder(), true, false, false, 0));
    expect_error(rename("lib1", astral + "x"), "invalidRequest", refused);
    expect_error(rename("nope", ""), "libraryNotFound", "That library isn't in your list of libraries.");
    EXPECT_NE(read_file(library_folder() / ".zuvrak-library.json").find("\"Pavix\""), std::string::npos);
}

TEST_F(LibraryLibrariesTest, AddingRefusesRelativeAndListedFolders) {
    (void)listed();  // loads the list
    const std::string before = libraries_file_text();
    expect_error(add("Rel", "Guides"), "invalidRequest",
                 R"(Choose a folder on this PC (an absolute path such as C:\Users\you\Documents\Guides).)");
    expect_error(add("Again", library_folder().string() + "/"), "libraryExists",
                 "That folder is already one of your libraries.");
    expect_error(add(" ", (root_ / "New").string()), "invalidRequest", "Enter a library name of 1 to 120 characters.");
    EXPECT_EQ(libraries_file_text(), before);
}

TEST_F(LibraryLibrariesTest, OpeningAFolderStartsExplorerWithItAsTheOneArgument) {
    const stdfs::path gone = root_ / "Gone";
    ASSERT_EQ(add("Gone", gone.string()).kind, framework::Answer::Kind::value);
    stdfs::remove_all(gone);
    const std::string gone_id(listed_entry(gone)["id"].as_str().value_or(""));
    expect_value(by_id("library_open_folder", "lib1"), "null");
    expect_value(by_id("library_open_folder", gone_id), "null");
    std::vector<std::string> started;
    for (const auto& process : desktop_.started_processes()) started.push_back(process.command_line);
    const auto line = [](const stdfs::path& folder) {
        return windows_command_line({R"(C:\Windows\explorer.exe)", {{folder.string()}}});
    };
    EXPECT_EQ(started, (std::vector<std::string>{line(library_folder()), line(gone)}));

    desktop_.fail("CreateProcessW", win32::ERROR_ACCESS_DENIED);
    expect_error(by_id("library_open_folder", "lib1"), "openFailed", "Access is denied. (os error 5)");
    expect_error(by_id("library_open_folder", "nope"), "libraryNotFound",
                 "That library isn't in your list of libraries.");
}

}  // namespace
}  // namespace pavix::app
