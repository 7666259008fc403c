#include "pavix/library/guides/guide_summary.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/guides/guide_save.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::make_guide;
using testing::read_text;
using testing::set_modified;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

std::string step_json(std::string_view id, std::string_view extra = "") {
    return fmt::format(R"({{"id":"{}","formatVersion":1{}{}}})", id, extra.empty() ? "" : ",", extra);
}

std::string comment_json(std::string_view id, std::string_view action, std::string_view thread, std::string_view at) {
    return fmt::format(R"({{"formatVersion":1,"id":"{}","action":"{}","thread":{},"by":"Ann","at":"{}"}})", id, action,
                       thread.empty() ? "null" : fmt::format("\"{}\"", thread), at);
}

class GuideSummaryTest : public ::testing::Test {
protected:
    TempFolder root_;
    FaultyFileSystem fs_;
};

TEST_F(GuideSummaryTest, GathersTheLineFromTheGuideItsStepsCommentsAndLock) {
    const Path guide =
        make_guide(root_.path(), "g1",
                   R"({"formatVersion":1,"id":"g1","title":"Print","updatedAt":"2024-01-01T00:00:00.000Z",
                                      "tags":["a",1,"b",null],"owner":"Team","reviewBy":"2025-01-01"})");
    write_text(guide / "steps" / "s1.json",
               step_json("s1", R"("sortKey":"b","media":{"id":"m.1"},"updatedAt":"2024-03-01T00:00:00.000Z")"));
    write_text(guide / "steps" / "s2.json", step_json("s2", R"("sortKey":"c","media":{"id":"m2"})"));
    write_text(guide / "steps" / "s3.json",
               step_json("s3", R"("sortKey":"a","kind":"block","media":{"id":")" + std::string(129, 'm') + R"("}})"));
    write_text(guide / "steps" / "s4.json", step_json("s4", R"("sortKey":"d","kind":"click")"));
    write_text(guide / "steps" / "s5.JSON", step_json("s5"));
    write_text(guide / "steps" / "s6.json", step_json("other"));
    write_text(guide / "steps" / "s7.json", "{");
    write_text(guide / "comments" / "c1.json", comment_json("c1", "comment", "", "2024-01-01T00:00:00.000Z"));
    write_text(guide / "comments" / "c2.json", comment_json("c2", "comment", "", "2024-01-02T00:00:00.000Z"));
    write_text(guide / "comments" / "c3.json", comment_json("c3", "resolve", "c1", "2024-01-03T00:00:00.000Z"));
    write_text(guide / "password-lock.json", R"({"locked":{"by":"Ann","at":7}})");

    const auto summary = guide_summary_cached(root_.path(), "g1", fs_);
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(*summary, (GuideSummary{.id = "g1",
                                      .title = "Print",
                                      .updated_at = "2024-03-01T00:00:00.000Z",
                                      .step_count = 3,
                                      .tags = {"a", "b"},
                                      .owner = "Team",
                                      .review_by = "2025-01-01",
                                      .thumbnail_media_id = "m2",
                                      .open_comments = 1,
                                      .locked = GuideLockNote{.by = "Ann", .at = ""}}));

    std::string out;
    json::Writer writer(out, json::Layout::compact);
    write_guide_summary(writer, *summary);
    EXPECT_EQ(out,
              R"({"id":"g1","title":"Print","updatedAt":"2024-03-01T00:00:00.000Z","stepCount":3,"tags":["a","b"],)"
              R"("owner":"Team","reviewBy":"2025-01-01","thumbnailMediaId":"m2","openComments":1,)"
              R"("locked":{"by":"Ann","at":""}})");
}

TEST_F(GuideSummaryTest, FillsWhatTheGuideLeavesOut) {
    make_guide(root_.path(), "bare", R"({"id":"bare"})");
    make_guide(root_.path(), "empty-title", R"({"id":"empty-title","title":"","tags":"x","owner":3})");
    const auto bare = guide_summary_cached(root_.path(), "bare", fs_);
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (GuideSummary{.id = "bare", .title = "Untitled guide"}));
    std::string out;
    json::Writer writer(out, json::Layout::compact);
    write_guide_summary(writer, *bare);
    EXPECT_EQ(out, R"({"id":"bare","title":"Untitled guide","updatedAt":"","stepCount":0,"tags":[],"owner":"",)"
                   R"("reviewBy":null,"thumbnailMediaId":null,"openComments":0})");
    EXPECT_EQ(guide_summary_cached(root_.path(), "empty-title", fs_)->title, "");
}

TEST_F(GuideSummaryTest, AGuideWhoseDocumentNamesAnotherIdIsNotFound) {
    for (const std::string_view document : {R"({"id":"renamed"})", R"({"title":"x"})", R"([])", R"({"id":1})"}) {
        SCOPED_TRACE(document);
        make_guide(root_.path(), "g1", document);
        EXPECT_EQ(guide_summary_cached(root_.path(), "g1", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
    }
    make_guide(root_.path(), "g1", "{");
    EXPECT_EQ(guide_summary_cached(root_.path(), "g1", fs_).error().kind(), LibraryError::Kind::Damaged);
}

TEST_F(GuideSummaryTest, StepsComeInSortKeyThenIdOrder) {
    const Path steps = root_ / "steps";
    write_text(steps / "b.json", step_json("b", R"("sortKey":"b")"));
    write_text(steps / "none.json", step_json("none"));
    write_text(steps / "a.json", step_json("a", R"("sortKey":"a")"));
    write_text(steps / "a2.json", step_json("a2", R"("sortKey":"a")"));
    write_text(steps / "num.json", step_json("num", R"("sortKey":5)"));
    write_text(steps / "Z.json", step_json("Z", R"("sortKey":"a")"));
    stdfs::create_directories(steps / "dir.json");
    std::vector<std::string> ids;
    for (const json::Value& step : load_steps(steps, fs_)) ids.emplace_back(*step["id"].as_str());
    EXPECT_EQ(ids, (std::vector<std::string>{"none", "num", "Z", "a", "a2", "b"}));
    EXPECT_TRUE(load_steps(root_ / "missing", fs_).empty());
}

// The cache is only as good as its stamp: whatever the summary reads must
// change it, and nothing else should.
TEST_F(GuideSummaryTest, TheCacheFollowsTheGuidesChangeStamp) {
    const Path guide = make_guide(root_.path(), "g1");
    write_text(guide / "steps" / "s1.json", step_json("s1"));
    const auto reads = [&] { return fs_.calls(FsOp::read); };
    ASSERT_TRUE(guide_summary_cached(root_.path(), "g1", fs_));
    const int after_first = reads();

    ASSERT_TRUE(guide_summary_cached(root_.path(), "g1", fs_));
    EXPECT_EQ(reads(), after_first);  // a hit reads no file

    write_text(guide / "media" / "m1.webp", "RIFF");  // pictures are not part of the summary
    EXPECT_EQ(guide_summary_cached(root_.path(), "g1", fs_)->step_count, 1u);
    EXPECT_EQ(reads(), after_first);

    ASSERT_TRUE(save_step_json(root_.path(), "g1", testing::valid_step("s2"), fs_));
    const int before_reload = reads();
    EXPECT_EQ(guide_summary_cached(root_.path(), "g1", fs_)->step_count, 2u);
    EXPECT_GT(reads(), before_reload);

    // A change the stamp cannot see (same size, same time) is not seen.
    const auto time = stdfs::last_write_time(guide / "guide.json");
    write_text(guide / "guide.json", R"({"formatVersion": 1, "id": "g1"} )");
    stdfs::last_write_time(guide / "guide.json", time);
    EXPECT_EQ(guide_summary_cached(root_.path(), "g1", fs_)->title, "Untitled guide");
}

TEST_F(GuideSummaryTest, ASummaryQueriesEachFileAndListsEachFolderOnce) {
    // Listing a large library is mostly this, once per guide.
    const Path guide = make_guide(root_.path(), "g1");
    write_text(guide / "steps" / "s1.json", step_json("s1"));
    write_text(guide / "steps" / "s2.json", step_json("s2"));
    GuideSummaryCache::instance().clear();
    const auto calls = [&] {
        return std::tuple{fs_.calls(FsOp::metadata), fs_.calls(FsOp::list), fs_.calls(FsOp::read)};
    };
    ASSERT_TRUE(guide_summary_cached(root_.path(), "g1", fs_));
    // guide.json and password-lock.json queried; steps and comments listed;
    // guide.json and the two steps read.
    EXPECT_EQ(calls(), std::tuple(2, 2, 3));
    ASSERT_TRUE(guide_summary_cached(root_.path(), "g1", fs_));
    EXPECT_EQ(calls(), std::tuple(4, 4, 3));  // a hit queries and lists the same, and reads nothing

    // The side file and the comments are read when they are there.
    write_text(guide / "password-lock.json", R"({"locked": {"by": "Ann"}})");
    write_text(guide / "comments" / "c1.json", "{}");
    const auto summary = guide_summary_cached(root_.path(), "g1", fs_);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->locked, (GuideLockNote{.by = "Ann", .at = ""}));
}

TEST_F(GuideSummaryTest, TheStampSeesEveryInputOfTheSummary) {
    const Path guide = make_guide(root_.path(), "g1");
    const auto stamp = [&] { return guide_change_stamp(guide, fs_); };
    const auto before = stamp();
    ASSERT_TRUE(before);
    EXPECT_EQ(stamp(), before);

    std::vector<std::optional<std::uint64_t>> seen{before};
    const auto expect_new = [&](const char* what) {
        SCOPED_TRACE(what);
        const auto now = stamp();
        EXPECT_TRUE(std::find(seen.begin(), seen.end(), now) == seen.end());
        seen.push_back(now);
    };
    stdfs::create_directories(guide / "comments");
    expect_new("an empty comments folder");
    stdfs::create_directories(guide / "steps");
    expect_new("an empty steps folder");
    write_text(guide / "comments" / "c1.json", "{}");
    expect_new("a comment");
    write_text(guide / "password-lock.json", "{}");
    expect_new("a password lock");
    set_modified(guide / "guide.json", FileTime(std::chrono::seconds(1'700'000'000)));
    expect_new("guide.json's time");

    stdfs::remove(guide / "guide.json");
    EXPECT_EQ(stamp(), std::nullopt);
}

TEST(GuideSummaryCache, EmptiesItselfWhenFull) {
    GuideSummaryCache& cache = GuideSummaryCache::instance();
    cache.clear();
    for (std::size_t i = 0; i < GuideSummaryCache::kCapacity; ++i) {
        cache.store(Path("/lib/guides") / std::to_string(i), i, GuideSummary{.id = std::to_string(i)});
    }
    EXPECT_EQ(cache.size(), 20'000u);
    EXPECT_EQ(cache.find("/lib/guides/7", 7)->id, "7");
    EXPECT_EQ(cache.find("/lib/guides/7", 8), std::nullopt);       // another stamp
    cache.store("/lib/guides/7", 9, GuideSummary{.id = "seven"});  // a replacement still empties a full cache
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.find("/lib//guides/7", 9)->id, "seven");  // paths compare by component
}

TEST(GuideListOrder, NewestFirstThenIdAndUndatedLast) {
    std::vector<GuideSummary> list{
        {.id = "b", .updated_at = "2024-05-01T09:30:00.250Z"}, {.id = "undated"},
        {.id = "a", .updated_at = "2024-05-01T09:30:00.250Z"}, {.id = "new", .updated_at = "2024-05-02T00:00:00.000Z"},
        {.id = "B", .updated_at = "2024-05-01T09:30:00.250Z"},
    };
    sort_guide_summaries(list);
    std::vector<std::string> ids;
    for (const auto& s : list) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"new", "B", "a", "b", "undated"}));
}

TEST_F(GuideSummaryTest, ListsTheGuidesOfALibrary) {
    make_guide(root_.path(), "old", R"({"id":"old","updatedAt":"2024-01-01T00:00:00.000Z"})");
    make_guide(root_.path(), "new", R"({"id":"new","updatedAt":"2024-02-01T00:00:00.000Z"})");
    make_guide(root_.path(), "moved-by-hand", R"({"id":"original"})");
    make_guide(root_.path(), ".finalizing-x-1", R"({"id":".finalizing-x-1"})");
    stdfs::create_directories(root_ / "guides" / "empty");
    write_text(root_ / "guides" / "file", "{}");
    stdfs::create_directory_symlink(root_ / "guides" / "new", root_ / "guides" / "link");

    const auto list = list_guides(root_.path(), fs_);
    ASSERT_TRUE(list) << list.error().message();
    std::vector<std::string> ids;
    for (const auto& s : *list) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"new", "old"}));

    EXPECT_EQ(list_guides(root_ / "nowhere", fs_).error().kind(), LibraryError::Kind::Storage);
}

TEST_F(GuideSummaryTest, AListReadBySeveralThreadsKeepsItsOrderAndLeavesOutBrokenGuides) {
    // Enough guides for three threads.
    std::vector<std::string> expected;
    for (int i = 0; i < 70; ++i) {
        const std::string id = fmt::format("g{:02}", i);
        make_guide(root_.path(), id,
                   fmt::format(R"({{"id":"{}","updatedAt":"2024-01-{:02}T00:00:00.000Z"}})", id, 1 + i % 5));
        if (i % 7 == 3) {
            write_text(root_ / "guides" / id / "guide.json", "{");
        } else {
            expected.push_back(id);
        }
    }
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        const int day_a = 1 + std::stoi(a.substr(1)) % 5, day_b = 1 + std::stoi(b.substr(1)) % 5;
        return day_a != day_b ? day_a > day_b : a < b;
    });
    const auto one_by_one = list_guides(root_.path(), fs_, platform::system_clock(), 1);
    const auto side_by_side = list_guides(root_.path(), fs_);
    ASSERT_TRUE(one_by_one && side_by_side);
    EXPECT_EQ(*side_by_side, *one_by_one);
    std::vector<std::string> ids;
    for (const auto& s : *side_by_side) ids.push_back(s.id);
    EXPECT_EQ(ids, expected);
}

TEST_F(GuideSummaryTest, LoadsAGuideWithItsSteps) {
    const Path guide = make_guide(root_.path(), "g1");
    write_text(guide / "steps" / "s2.json", step_json("s2", R"("sortKey":"a")"));
    write_text(guide / "steps" / "s1.json", step_json("s1", R"("sortKey":"b")"));
    const auto loaded = load_guide_with_steps(root_.path(), "g1", fs_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->guide["id"].as_str(), "g1");
    ASSERT_EQ(loaded->steps.size(), 2u);
    EXPECT_EQ(loaded->steps[0]["id"].as_str(), "s2");
    write_text(guide / "guide.json", "{");
    EXPECT_EQ(load_guide_with_steps(root_.path(), "g1", fs_).error().kind(), LibraryError::Kind::Damaged);
    EXPECT_EQ(load_guide_with_steps(root_.path(), "g2", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
}

}  // namespace
}  // namespace pavix::library
