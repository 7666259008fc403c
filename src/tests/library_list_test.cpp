// The guide list and guide loading: which folders are guides, the summary's
// members and order, the clean-up of leftovers once per run, and the three
// read commands of one guide.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "library/guide_list.h"
#include "library_fixture.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

class LibraryListTest : public LibraryTest {
protected:
    framework::Answer list() { return call("library_list_guides", R"({"libraryId":"lib1"})"); }
    framework::Answer of_guide(std::string command, std::string_view guide_id) {
        return call(std::move(command), json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}});
    }
    // A guide with a title and an "updatedAt".
    void add_dated_guide(std::string_view id, std::string_view updated_at) {
        add_guide(
            id, fmt::format(R"({{"formatVersion": 1, "id": "{}", "title": "T", "updatedAt": "{}"}})", id, updated_at));
    }
    [[nodiscard]] std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        const auto answer = list();
        const auto parsed = json::parse_json_value(answer.body);
        if (!parsed || !parsed->as_array()) {
            ADD_FAILURE() << answer.body;
            return ids;
        }
        for (const json::Value& summary : *parsed->as_array()) ids.emplace_back(*summary["id"].as_str());
        return ids;
    }
    // Sets the entry's modification time to `age` before the clock's now
    // (negative: in the future).
    void make_old(const stdfs::path& entry, std::chrono::seconds age) {
        library::testing::set_modified(entry, clock_.system_now() - age);
    }
};

TEST_F(LibraryListTest, ListsOnlyGuideFoldersWithTheirOwnDocument) {
    add_dated_guide("good", "2024-05-01T00:00:00.000Z");
    add_guide("damaged", "{\"formatVersion\": 1, \"id\": ");
    add_guide("mismatched", R"({"formatVersion": 1, "id": "other"})");
    add_guide("array", R"([1])");
    stdfs::create_directories(guide_folder("empty"));
    stdfs::create_directory_symlink(guide_folder("good"), guide_folder("linked"));
    add_guide(".finalizing-new-0123", R"({"formatVersion": 1, "id": ".finalizing-new-0123"})");
    library::testing::write_text(guide_folder("notes"), "a file");
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"good"});
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(LibraryListTest, SummariesAreByteExact) {
    add_guide("g1", R"({"formatVersion": 1, "id": "g1", "title": "Print", "updatedAt": "2024-05-01T10:00:00.000Z",
                        "tags": ["a", 5, "b"], "owner": "IT", "reviewBy": "2025-01-01"})");
    add_step("g1", "s1", R"({"formatVersion": 1, "id": "s1", "sortKey": "b", "media": {"id": "m2"}})");
    add_step("g1", "s0", R"({"formatVersion": 1, "id": "s0", "sortKey": "a", "kind": "block",
                            "media": {"id": "m.1"}, "updatedAt": "2024-05-02T00:00:00.000Z"})");
    library::testing::write_text(guide_folder("g1") / "password-lock.json", R"({"locked": {"by": "Bob"}})");
    add_guide("g2", R"({"formatVersion": 1, "id": "g2", "title": 7})");
    library::testing::write_text(guide_folder("g2") / "password-lock.json", R"({"locked": {"at": "x"}})");
    expect_value(list(),
                 R"([{"id":"g1","title":"Print","updatedAt":"2024-05-02T00:00:00.000Z","stepCount":1,"tags":["a","b"],)"
                 R"("owner":"IT","reviewBy":"2025-01-01","thumbnailMediaId":"m2","openComments":0,)"
                 R"("locked":{"by":"Bob","at":""}},)"
                 R"({"id":"g2","title":"Untitled guide","updatedAt":"","stepCount":0,"tags":[],"owner":"",)"
                 R"("reviewBy":null,"thumbnailMediaId":null,"openComments":0}])");
}

TEST_F(LibraryListTest, NewestFirstThenById) {
    add_dated_guide("b", "2024-05-01T00:00:00.000Z");
    add_dated_guide("a", "2024-05-01T00:00:00.000Z");
    add_dated_guide("c", "2024-04-01T00:00:00.000Z");
    add_dated_guide("d", "2024-03-01T00:00:00.000Z");
    add_step("d", "s1", R"({"formatVersion": 1, "id": "s1", "updatedAt": "2024-06-01T00:00:00.000Z"})");
    add_dated_guide("e", "");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"d", "a", "b", "c", "e"}));
    expect_value(call("library_list_guides", R"({"libraryId":"lib1"})"), list().body);
}

TEST_F(LibraryListTest, LeftoversADayOldAreRemovedByTheFirstListingOfTheRun) {
    using std::chrono::hours;
    add_guide("g1");
    const stdfs::path guides = library_folder() / "guides";
    const stdfs::path old_staging = guides / ".finalizing-g2-0123";
    stdfs::create_directories(old_staging / "steps");
    const stdfs::path young_staging = guides / ".finalizing-g3-4567";
    stdfs::create_directories(young_staging);
    const stdfs::path future_tmp = guides / "libraries.json.0123.tmp";
    library::testing::write_text(future_tmp, "");
    const stdfs::path old_step_tmp = guide_folder("g1") / "steps" / "s1.json.89ab.TMP";
    library::testing::write_text(old_step_tmp, "");
    const stdfs::path bare_tmp = guide_folder("g1") / "steps" / ".tmp";
    library::testing::write_text(bare_tmp, "");
    const stdfs::path old_version = guide_folder("g1") / "versions" / ".saving-v1";
    stdfs::create_directories(old_version);
    make_old(old_staging, hours(48));
    make_old(young_staging, hours(1));
    make_old(future_tmp, -hours(48));
    make_old(old_step_tmp, hours(48));
    make_old(bare_tmp, hours(48));
    make_old(old_version, hours(24));

    expect_value(list(), R"([{"id":"g1","title":"Untitled guide","updatedAt":"","stepCount":0,"tags":[],"owner":"",)"
                         R"("reviewBy":null,"thumbnailMediaId":null,"openComments":0}])");
    EXPECT_FALSE(stdfs::exists(old_staging));
    EXPECT_FALSE(stdfs::exists(old_step_tmp));
    EXPECT_FALSE(stdfs::exists(old_version));
    EXPECT_TRUE(stdfs::exists(young_staging));
    EXPECT_TRUE(stdfs::exists(future_tmp));
    EXPECT_TRUE(stdfs::exists(bare_tmp));

    // Once per run: what has grown old since stays.
    clock_.advance(hours(48));
    list();
    EXPECT_TRUE(stdfs::exists(young_staging));
}

TEST_F(LibraryListTest, AnEmptyLibraryListsNothingAndOneWithoutGuidesFails) {
    expect_value(list(), "[]");
    stdfs::remove(library_folder() / "guides");
    expect_error(list(), "storageError", "No such file or directory (os error 2)");
}

TEST_F(LibraryListTest, LoadingAGuideAnswersItsDocumentsAsStored) {
    add_guide("g1", R"({"formatVersion": 1, "id": "g1", "zeta": {"b": 1, "a": [true]}})");
    expect_value(of_guide("library_load_guide", "g1"),
                 R"({"guide":{"formatVersion":1,"id":"g1","zeta":{"a":[true],"b":1}},"steps":[]})");
    add_step("g1", "s2", R"({"formatVersion": 1, "id": "s2", "sortKey": "a"})");
    add_step("g1", "s1", R"({"formatVersion": 1, "id": "s1", "sortKey": "b"})");
    add_step("g1", "s3", R"({"formatVersion": 1, "id": "other"})");
    add_step("g1", "s4", "not json");
    expect_value(
        of_guide("library_load_guide", "g1"),
        R"({"guide":{"formatVersion":1,"id":"g1","zeta":{"a":[true],"b":1}},)"
        R"("steps":[{"formatVersion":1,"id":"s2","sortKey":"a"},{"formatVersion":1,"id":"s1","sortKey":"b"}]})");

    add_guide("g2", "{");
    const auto damaged = of_guide("library_load_guide", "g2");
    EXPECT_EQ(damaged.kind, framework::Answer::Kind::error_value);
    EXPECT_TRUE(damaged.body.starts_with(R"({"code":"damagedFile","message":"A file in the library is damaged: )"))
        << damaged.body;
    expect_error(of_guide("library_load_guide", "g3"), "guideNotFound",
                 "The guide was not found. It may have been moved or deleted.");
}

TEST_F(LibraryListTest, StatsCountPicturesAndEveryByteBelowTheGuide) {
    add_guide("g1", R"({"formatVersion":1,"id":"g1"})");
    const auto document = stdfs::file_size(guide_folder("g1") / "guide.json");
    expect_value(of_guide("library_guide_stats", "g1"), fmt::format(R"({{"pictures":0,"bytes":{}}})", document));
    library::testing::write_text(guide_folder("g1") / "media" / "m1.webp", "12345");
    library::testing::write_text(guide_folder("g1") / "media" / "m1.thumb.webp", "123");
    library::testing::write_text(guide_folder("g1") / "media" / "M2.WEBP", "1");
    library::testing::write_text(guide_folder("g1") / "versions" / "v1" / "guide.json", "12");
    expect_value(of_guide("library_guide_stats", "g1"),
                 fmt::format(R"({{"pictures":2,"bytes":{}}})", document + 5 + 3 + 1 + 2));
}

TEST_F(LibraryListTest, MetaAnswersTheSideFilesOrNull) {
    add_guide("g1");
    expect_value(of_guide("library_guide_meta", "g1"), R"({"lock":null,"history":null})");
    library::testing::write_text(guide_folder("g1") / "password-lock.json", R"({"locked": {"by": "Bob"}})");
    library::testing::write_text(guide_folder("g1") / "history.json",
                                 "[\"" + std::string(262'144 - 4, 'x') + "\"]" + "  ");
    expect_value(of_guide("library_guide_meta", "g1"), R"({"lock":{"locked":{"by":"Bob"}},"history":null})");
    expect_error(of_guide("library_guide_meta", "g 1"), "invalidId", "The guide id is invalid.");
}

}  // namespace
}  // namespace pavix::app
