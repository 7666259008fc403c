// Creating a guide: its fourteen members, the title rules, and a staging
// folder that never outlives a failure.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "library/creation.h"
#include "library_fixture.h"
#include "pavix/json/write.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

class LibraryCreateTest : public LibraryTest {
protected:
    framework::Answer create(std::string title) {
        return call("library_create_guide", json::Object{{"libraryId", "lib1"}, {"title", std::move(title)}});
    }
    // The one guide folder there is now.
    [[nodiscard]] std::string only_guide_id() const {
        const auto names = library::testing::names_in(library_folder() / "guides");
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::string() : names.front();
    }
};

TEST_F(LibraryCreateTest, ANewGuideHasFourteenMembersAndEmptyFolders) {
    const framework::Answer answer = create("  Set up the printer \n");
    const std::string id = only_guide_id();
    EXPECT_TRUE(library::testing::is_hex_id(id)) << id;
    const std::string document =
        fmt::format(R"({{"brandProfileId":null,"createdAt":"2024-03-01T00:00:00.000Z","createdBy":"Ann Example",)"
                    R"("description":"","formatVersion":1,"id":"{}","intro":null,"outro":null,"owner":"Ann Example",)"
                    R"("reviewBy":null,"tags":[],"title":"Set up the printer","updatedAt":"2024-03-01T00:00:00.000Z",)"
                    R"("updatedBy":"Ann Example"}})",
                    id);
    expect_value(answer, R"({"guide":)" + document + R"(,"steps":[]})");
    const std::string stored = read_file(guide_folder(id) / "guide.json");
    EXPECT_EQ(json::to_json_compact(*json::parse_json_value(stored)), document);
    EXPECT_TRUE(stored.starts_with("{\n  \"brandProfileId\": null,\n  \"createdAt\": "));
    EXPECT_EQ(library::testing::names_in(guide_folder(id)), (std::vector<std::string>{"guide.json", "media", "steps"}));
    EXPECT_TRUE(stdfs::is_empty(guide_folder(id) / "steps"));
    EXPECT_TRUE(stdfs::is_empty(guide_folder(id) / "media"));
}

TEST_F(LibraryCreateTest, TitlesAreTrimmedAndCountedInUtf16Units) {
    const std::string astral = "\xF0\x9F\x93\x84";  // U+1F4C4, two UTF-16 units
    std::string longest;
    for (int i = 0; i < 150; ++i) longest += astral;
    const auto title_of = [&](const framework::Answer& answer) {
        const auto parsed = json::parse_json_value(answer.body);
        return parsed ? std::string(parsed->pointer("/guide/title")->as_str().value_or("")) : std::string();
    };
    EXPECT_EQ(title_of(create(" \t\u3000")), "Untitled guide");
    EXPECT_EQ(title_of(create(" " + longest + " ")), longest);
    const auto before = library::testing::names_in(library_folder() / "guides");
    expect_error(create(longest + astral), "invalidRequest", "Enter a title of up to 300 characters.");
    EXPECT_EQ(library::testing::names_in(library_folder() / "guides"), before);
}

TEST_F(LibraryCreateTest, AFailedRenameLeavesNoStagingFolder) {
    expect_value(call("library_list_guides", R"({"libraryId":"lib1"})"), "[]");
    // The first rename puts "guide.json" into the staging folder, the second
    // would put the folder into place.
    fs_.fail_nth(library::FsOp::rename, 2);
    expect_error(create("T"), "storageError", "Input/output error (os error 5)");
    EXPECT_TRUE(stdfs::is_empty(library_folder() / "guides"));
    EXPECT_EQ(log_lines().back(),
              "[ERROR][zuvrak_pavix_lib::library] Library operation failed: Pavix could not read or write the "
              "library: Input/output error (os error 5)");
}

TEST_F(LibraryCreateTest, AMissingGuidesFolderIsMadeAgain) {
    stdfs::remove(library_folder() / "guides");
    const framework::Answer answer = create("T");
    EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
    EXPECT_TRUE(stdfs::exists(guide_folder(only_guide_id()) / "guide.json"));
    expect_error(call("library_create_guide", R"({"libraryId":"nope","title":"T"})"), "libraryNotFound",
                 "That library isn't in your list of libraries.");
}

}  // namespace
}  // namespace pavix::app
