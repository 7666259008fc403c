// The search command: its lookup before the empty-query answer, the twelve
// words, what the walk skips, and a newer search stopping an older one.

#include <gtest/gtest.h>

#include "library/guide_search.h"
#include "library_fixture.h"
#include "support/hooked_file_system.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

class LibrarySearchTest : public LibraryTest {
protected:
    framework::Answer search(std::string query, std::string library_id = "lib1") {
        return call("library_search_guides",
                    json::Object{{"libraryId", std::move(library_id)}, {"query", std::move(query)}});
    }
    void add_titled(std::string_view id, std::string_view title, std::string_view more = {}) {
        add_guide(id, R"({"formatVersion":1,"id":")" + std::string(id) + R"(","title":")" + std::string(title) +
                          R"(")" + std::string(more) + "}");
    }
};

TEST_F(LibrarySearchTest, AnEmptyQueryAnswersAnEmptyListAfterTheLookup) {
    add_titled("g1", "Print");
    expect_value(search(""), "[]");
    expect_value(search(" \t\u3000 "), "[]");
    expect_error(search("", "nope"), "libraryNotFound", "That library isn't in your list of libraries.");

    // Without a "guides" folder only a query with words fails.
    stdfs::remove_all(library_folder() / "guides");
    expect_value(search("  "), "[]");
    const framework::Answer missing = search("print");
    EXPECT_EQ(missing.kind, framework::Answer::Kind::error_value);
    EXPECT_TRUE(missing.body.starts_with(R"({"code":"storageError")")) << missing.body;
}

TEST_F(LibrarySearchTest, TellsWhereTheFirstWordTheTitleLacksWasFound) {
    add_titled("g1", "Print a page", R"(,"description":"Uses the office printer")");
    add_step("g1", "s1", R"({"id":"s1","sortKey":"a","kind":"interaction","actionText":"Click Save"})");
    expect_value(search("print"), R"([{"guideId":"g1","foundIn":null}])");
    expect_value(search("print save"), R"([{"guideId":"g1","foundIn":{"stepNumber":1,"snippet":"Click Save"}}])");
    expect_value(search("OFFICE"),
                 R"([{"guideId":"g1","foundIn":{"stepNumber":null,"snippet":"Uses the office printer"}}])");
    expect_value(search("print fax"), "[]");
}

TEST_F(LibrarySearchTest, OnlyTheFirstTwelveWordsCount) {
    add_titled("g1", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12");
    expect_value(search("w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 absent"), R"([{"guideId":"g1","foundIn":null}])");
    expect_value(search("w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 absent w12"), "[]");
}

TEST_F(LibrarySearchTest, StagingFoldersFilesLinksAndDamagedGuidesAreSkipped) {
    add_titled("good", "Print");
    library::testing::write_text(library_folder() / "guides" / ".finalizing-abc" / "guide.json",
                                 R"({"formatVersion":1,"id":".finalizing-abc","title":"Print"})");
    library::testing::write_text(library_folder() / "guides" / "file", "Print");
    stdfs::create_directory_symlink(guide_folder("good"), library_folder() / "guides" / "link");
    library::testing::write_text(guide_folder("damaged") / "guide.json", R"({"title":"Print")");
    expect_value(search("print"), R"([{"guideId":"good","foundIn":null}])");
}

TEST_F(LibrarySearchTest, ANewerSearchEvenARefusedOneMakesAnOlderWalkAnswerItsHitsSoFar) {
    for (std::string_view id : {"a", "b", "c"}) add_titled(id, "Print");
    expect_value(search(""), "[]");  // the list of libraries is loaded, no guide is read

    library::testing::HookedFileSystem hooked(fs_);
    hooked.before_read_file = [&](const library::Path&) {
        // Starts while the older search reads its first guide.
        expect_error(search("print", "nope"), "libraryNotFound", "That library isn't in your list of libraries.");
        return true;
    };
    managed_service().fs = &hooked;
    const framework::Answer older = search("print");
    managed_service().fs = &fs_;
    ASSERT_EQ(older.kind, framework::Answer::Kind::value) << older.body;
    const auto hits = json::parse_json_value(older.body);
    ASSERT_TRUE(hits && hits->as_array());
    EXPECT_EQ(hits->as_array()->size(), 1u) << older.body;
}

}  // namespace
}  // namespace pavix::app
