#include "pavix/library/util/library_registry.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "pavix/base/try.h"
#include "pavix/json/parse.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "support/hooked_file_system.h"
#include "support/log_lines.h"
#include "support/schema_fixtures.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::LogLines;
using testing::names_in;
using testing::read_text;
using testing::repeat;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

constexpr std::string_view kPathMessage =
    R"(Choose a folder on this PC (an absolute path such as C:\Users\you\Documents\Guides).)";
constexpr std::string_view kNameMessage = "Enter a library name of 1 to 120 characters.";
// ManualClock's wall time: 2024-03-01T00:00:00Z.
constexpr std::int64_t kClockMilliseconds = 1'709'251'200'000;

std::string marker_id(const Path& folder) {
    auto value = json::parse_json_value(read_text(folder / ".zuvrak-library.json"));
    if (!value) return "(no marker)";
    const std::string* id = (*value)["id"].as_string();
    return id != nullptr ? *id : "(no id)";
}

class LibraryRegistryTest : public ::testing::Test {
protected:
    [[nodiscard]] LibraryRegistry load() {
        auto registry = load_library_registry(app_data_, default_folder_, fs_, clock_);
        EXPECT_TRUE(registry) << registry.error().message();
        return registry ? *registry : LibraryRegistry{};
    }
    [[nodiscard]] Path registry_file() const { return app_data_ / "libraries.json"; }

    TempFolder temp_;
    Path app_data_ = temp_ / "AppData" / "Pavix";
    Path default_folder_ = temp_ / "Documents" / "Pavix";
    FaultyFileSystem fs_;
    platform::ManualClock clock_;
};

TEST_F(LibraryRegistryTest, AFirstRunCreatesMyGuidesAtTheDefaultFolder) {
    const LibraryRegistry registry = load();
    ASSERT_EQ(registry.entries.size(), 1u);
    const LibraryEntry& entry = registry.entries[0];
    EXPECT_EQ(entry.name, "My guides");
    EXPECT_EQ(entry.path, default_folder_);
    EXPECT_EQ(registry.default_id, entry.id);
    EXPECT_EQ(entry.id, marker_id(default_folder_));
    EXPECT_EQ(entry.id.size(), 32u);
    EXPECT_TRUE(stdfs::is_directory(default_folder_ / "guides"));
    EXPECT_EQ(read_text(default_folder_ / ".zuvrak-library.json"),
              fmt::format("{{\n  \"formatVersion\": 1,\n  \"id\": \"{}\",\n  \"name\": \"My guides\"\n}}", entry.id));
    EXPECT_EQ(read_text(registry_file()),
              fmt::format("{{\n  \"formatVersion\": 1,\n  \"defaultId\": \"{0}\",\n  \"libraries\": [\n    {{\n"
                          "      \"id\": \"{0}\",\n      \"name\": \"My guides\",\n      \"path\": \"{1}\"\n    }}\n"
                          "  ]\n}}",
                          entry.id, default_folder_.string()));
    EXPECT_EQ(load(), registry);  // read back as written
}

TEST_F(LibraryRegistryTest, DamagedFilesAreSetAsideAndReplaced) {
    const std::string listed = R"({"id":"lib1","name":"Team","path":"/srv/team"})";
    const std::string cases[] = {
        "not json",
        R"({"formatVersion":1,"defaultId":"lib1"})",
        R"({"formatVersion":1.5,"defaultId":"lib1","libraries":[)" + listed + "]}",
        R"({"formatVersion":1,"defaultId":"gone","libraries":[)" + listed + "]}",
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content);
        stdfs::remove_all(app_data_);
        write_text(registry_file(), content);
        LogLines log;
        const LibraryRegistry registry = load();
        ASSERT_EQ(registry.entries.size(), 1u);
        EXPECT_EQ(registry.entries[0].name, "My guides");
        const std::string aside = fmt::format("libraries.json.damaged-{}", kClockMilliseconds);
        EXPECT_EQ(names_in(app_data_), (std::vector<std::string>{"libraries.json", aside}));
        EXPECT_EQ(read_text(app_data_ / aside), content);
        const auto lines = log.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("WARN [library::registry] the library list was damaged")) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(aside)) << lines[0];
    }
}

TEST_F(LibraryRegistryTest, ANewerFormatIsRefusedAndLeftAlone) {
    const std::string newer = R"({"formatVersion":2,"defaultId":"a","libraries":[{"id":"a","name":"A","path":"/a"}]})";
    write_text(registry_file(), newer);
    const auto registry = load_library_registry(app_data_, default_folder_, fs_, clock_);
    ASSERT_FALSE(registry);
    EXPECT_EQ(registry.error().kind(), LibraryError::Kind::NewerFormat);
    EXPECT_EQ(names_in(app_data_), std::vector<std::string>{"libraries.json"});
    EXPECT_EQ(read_text(registry_file()), newer);

    write_text(registry_file(), R"({"formatVersion":0,"defaultId":"a","extra":1,
                                     "libraries":[{"id":"a","name":"A","path":"/a","x":[]}]})");
    const LibraryRegistry old = load();
    EXPECT_EQ(old.entries, (std::vector<LibraryEntry>{{.id = "a", .name = "A", .path = "/a"}}));
}

TEST_F(LibraryRegistryTest, ASetAsideThatFailsBuildsNothing) {
    write_text(registry_file(), "[");
    fs_.fail_nth(FsOp::rename, 1);
    const auto registry = load_library_registry(app_data_, default_folder_, fs_, clock_);
    ASSERT_FALSE(registry);
    EXPECT_EQ(registry.error().kind(), LibraryError::Kind::Storage);
    EXPECT_EQ(read_text(registry_file()), "[");
    EXPECT_FALSE(stdfs::exists(default_folder_));
}

TEST_F(LibraryRegistryTest, NamesAreTrimmedAndCountedInCodePoints) {
    struct Case {
        std::string name;
        std::optional<std::string> stored;  // nothing: refused
    };
    const Case cases[] = {
        {"  Team guides \t", "Team guides"},
        {repeat(testing::kAstral, 120), repeat(testing::kAstral, 120)},  // 240 UTF-16 units
        {repeat(testing::kAstral, 121), std::nullopt},
        {repeat("a", 121), std::nullopt},
        {" \n\u3000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto name = validate_library_name(c.name);
        if (c.stored) {
            ASSERT_TRUE(name) << name.error().message();
            EXPECT_EQ(*name, *c.stored);
        } else {
            ASSERT_FALSE(name);
            EXPECT_EQ(name.error().message(), kNameMessage);
        }
    }
}

TEST_F(LibraryRegistryTest, AddsAFolderUnderItsMarkerIdAndTrimmedName) {
    LibraryRegistry registry = load();
    const Path folder = temp_ / "Shared" / "Team";
    const auto added = add_library(registry, "  Team ", folder, fs_);
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(added->name, "Team");
    EXPECT_EQ(added->path, folder);
    EXPECT_EQ(added->id, marker_id(folder));
    EXPECT_TRUE(stdfs::is_directory(folder / "guides"));
    ASSERT_EQ(registry.entries.size(), 2u);
    EXPECT_EQ(registry.entries[1], *added);
    EXPECT_EQ(registry.default_id, registry.entries[0].id);
    EXPECT_EQ(load(), registry);
}

TEST_F(LibraryRegistryTest, RefusesFoldersThatAreNotAbsolutePathsOnThisPc) {
    LibraryRegistry registry = load();
    const LibraryRegistry before = registry;
    for (const char* path : {"Guides", "C:Guides", R"(\\server\share\Guides)", R"(C:\Guides)", ""}) {
        SCOPED_TRACE(path);
        const auto added = add_library(registry, "Team", path, fs_);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().message(), kPathMessage);
    }
    EXPECT_EQ(registry, before);
}

TEST_F(LibraryRegistryTest, TheSameFolderCannotBeAddedTwice) {
    LibraryRegistry registry = load();
    const Path real = temp_ / "Real";
    ASSERT_TRUE(add_library(registry, "Real", real, fs_));
    stdfs::create_directory_symlink(real, temp_ / "Link");
    ASSERT_TRUE(add_library(registry, "Missing", temp_ / "Missing" / "Guides", fs_));
    stdfs::remove_all(temp_ / "Missing");  // no longer resolves: compared by key

    const Path same_folders[] = {temp_ / "Link", temp_ / "Real" / "." / "", default_folder_,
                                 temp_ / "MISSING" / "guides" / ""};
    for (const Path& path : same_folders) {
        SCOPED_TRACE(path);
        const auto added = add_library(registry, "Again", path, fs_);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().kind(), LibraryError::Kind::LibraryExists);
    }
    EXPECT_EQ(registry.entries.size(), 3u);
}

TEST_F(LibraryRegistryTest, PathKeysFoldSeparatorsTrailingSeparatorsAndCase) {
    EXPECT_EQ(library_path_key(R"(C:\Guides\)"), R"(c:\guides)");
    EXPECT_EQ(library_path_key("c:/guides"), R"(c:\guides)");
    EXPECT_EQ(library_path_key(R"(C:\)"), "c:");
    EXPECT_EQ(library_path_key("/Srv//\xc3\x84RGER/"), "\\srv\\\\\xc3\xa4rger");
    EXPECT_EQ(library_path_key("/a\xff"), "\\a\xef\xbf\xbd");
}

TEST_F(LibraryRegistryTest, AMarkerIdThatIsAlreadyListedGivesAFreshId) {
    LibraryRegistry registry = load();
    const std::string listed = registry.entries[0].id;
    const Path copy = temp_ / "Copy";
    write_text(copy / ".zuvrak-library.json", fmt::format(R"({{"id":"{}"}})", listed));
    const auto added = add_library(registry, "Copy", copy, fs_);
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_NE(added->id, listed);
    EXPECT_EQ(added->id.size(), 32u);
    EXPECT_EQ(marker_id(copy), listed);
}

TEST_F(LibraryRegistryTest, AnUnusableMarkerIsLeftAsItIs) {
    const Path folder = temp_ / "Odd";
    write_text(folder / ".zuvrak-library.json", "not json");
    const auto first = ensure_library_marker(folder, "Odd", fs_);
    const auto second = ensure_library_marker(folder, "Odd", fs_);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(read_text(folder / ".zuvrak-library.json"), "not json");
}

TEST_F(LibraryRegistryTest, AMarkerWrittenMeanwhileByAnotherPcGivesItsId) {
    const Path folder = temp_ / "Shared";
    const Path marker = folder / ".zuvrak-library.json";
    testing::HookedFileSystem hooked(fs_);
    hooked.before_rename_no_replace = [&](const Path& target) {
        if (target != marker) return false;
        write_text(marker, R"({"formatVersion":1,"id":"theirs","name":"Theirs"})");
        return true;
    };
    const auto id = ensure_library_marker(folder, "Mine", hooked);
    ASSERT_TRUE(id) << id.error().message();
    EXPECT_EQ(*id, "theirs");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{".zuvrak-library.json", "guides"}));
}

TEST_F(LibraryRegistryTest, RemovesRenamesAndMakesDefault) {
    LibraryRegistry registry = load();
    const std::string first = registry.entries[0].id;
    const Path team = temp_ / "Team";
    const LibraryEntry added = *add_library(registry, "Team", team, fs_);

    auto removed = remove_library(registry, first, fs_);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind(), LibraryError::Kind::DefaultLibrary);

    // The name is checked before the id.
    auto renamed = rename_library(registry, "unlisted", " ", fs_);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message(), kNameMessage);
    renamed = rename_library(registry, added.id, " Team B ", fs_);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, "Team B");
    EXPECT_EQ(marker_id(team), added.id);
    EXPECT_NE(read_text(team / ".zuvrak-library.json").find("\"Team\""), std::string::npos);

    stdfs::remove_all(team);  // deleted meanwhile: made again
    const auto made_default = set_default_library(registry, added.id, fs_);
    ASSERT_TRUE(made_default) << made_default.error().message();
    EXPECT_EQ(registry.default_id, added.id);
    EXPECT_TRUE(stdfs::is_directory(team / "guides"));
    EXPECT_EQ(marker_id(team).size(), 32u);  // a new marker; the library keeps its id in the list

    ASSERT_TRUE(remove_library(registry, first, fs_));
    EXPECT_TRUE(stdfs::exists(default_folder_ / ".zuvrak-library.json"));  // the folder stays
    EXPECT_EQ(load(), registry);
    EXPECT_EQ(registry.entries, (std::vector<LibraryEntry>{{.id = added.id, .name = "Team B", .path = team}}));
}

TEST_F(LibraryRegistryTest, IdsAreCheckedBeforeTheyAreLookedUp) {
    LibraryRegistry registry = load();
    for (const char* id : {"", "a.b", "../x"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(find_library_entry(registry, id).error().message(), "The library id is invalid.");
        EXPECT_EQ(remove_library(registry, id, fs_).error().kind(), LibraryError::Kind::InvalidId);
        EXPECT_EQ(set_default_library(registry, id, fs_).error().kind(), LibraryError::Kind::InvalidId);
    }
    EXPECT_EQ(find_library_entry(registry, "unlisted").error().kind(), LibraryError::Kind::LibraryNotFound);
    EXPECT_EQ(find_library_entry(registry, registry.default_id)->name, "My guides");
}

TEST_F(LibraryRegistryTest, AFailedWriteLeavesTheFileAndTheListUnchanged) {
    LibraryRegistry registry = load();
    const LibraryEntry team = *add_library(registry, "Team", temp_ / "Team", fs_);
    write_text(temp_ / "Other" / ".zuvrak-library.json", R"({"id":"other"})");
    const LibraryRegistry before = registry;
    const std::string file_before = read_text(registry_file());

    const std::function<std::expected<void, LibraryError>()> changes[] = {
        [&]() -> std::expected<void, LibraryError> {
            (void)PAVIX_TRY(add_library(registry, "Other", temp_ / "Other", fs_));
            return {};
        },
        [&]() { return remove_library(registry, team.id, fs_); },
        [&]() -> std::expected<void, LibraryError> {
            (void)PAVIX_TRY(rename_library(registry, team.id, "New", fs_));
            return {};
        },
        [&]() -> std::expected<void, LibraryError> {
            (void)PAVIX_TRY(set_default_library(registry, team.id, fs_));
            return {};
        },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        fs_.fail_nth(FsOp::rename, 1);
        const auto changed = changes[i]();
        fs_.clear_faults();
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.error().kind(), LibraryError::Kind::Storage);
        EXPECT_EQ(registry, before);
        EXPECT_EQ(read_text(registry_file()), file_before);
    }
}

TEST_F(LibraryRegistryTest, ADefaultWhoseFolderCannotBeMadeStaysAsItWas) {
    LibraryRegistry registry = load();
    const LibraryEntry team = *add_library(registry, "Team", temp_ / "Team", fs_);
    stdfs::remove_all(temp_ / "Team");
    fs_.fail_every(FsOp::create_folder);
    const auto made_default = set_default_library(registry, team.id, fs_);
    fs_.clear_faults();
    ASSERT_FALSE(made_default);
    EXPECT_EQ(made_default.error().kind(), LibraryError::Kind::Storage);
    EXPECT_NE(registry.default_id, team.id);
    EXPECT_EQ(load().default_id, registry.default_id);
}

}  // namespace
}  // namespace pavix::library
