#include "pavix/library/guides/stale_cleanup.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/media/blur_record.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using namespace std::chrono_literals;
using testing::make_guide;
using testing::set_modified;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

class StaleCleanupTest : public ::testing::Test {
protected:
    // An entry last written `age` before the clock's now (a folder, when the
    // name ends with "/", with a file inside).
    Path leftover(const Path& path, std::chrono::nanoseconds age) {
        if (path.filename().empty()) {
            write_text(path / "inside", "x");
            set_modified(path / "inside", clock_.system_now() - age);
        } else {
            write_text(path, "x");
        }
        const Path entry = path.filename().empty() ? path.parent_path() : path;
        set_modified(entry, clock_.system_now() - age);
        return entry;
    }

    TempFolder root_;
    Path guides_ = root_ / "guides";
    Path guide_ = make_guide(root_.path(), "g1");
    platform::ManualClock clock_;
    FaultyFileSystem fs_;
};

TEST_F(StaleCleanupTest, RemovesLeftoversADayOldInTheFoldersThatMakeThem) {
    const Path removed[] = {
        leftover(guides_ / ".finalizing-g2-0123/", 48h),   leftover(guides_ / "guide.json.abc.tmp", 48h),
        leftover(guide_ / ".steps-restoring-1/", 48h),     leftover(guide_ / "guide.json.1.TMP", 48h),
        leftover(guide_ / "steps" / "s1.json.2.Tmp", 48h), leftover(guide_ / "versions" / ".saving-v1/", 48h),
        leftover(guide_ / "versions" / "x.tmp", 24h),  // exactly a day
    };
    const Path kept[] = {
        leftover(guides_ / ".finalizing-g3-4567/", 1h),
        leftover(guides_ / ".tmp", 48h),  // no extension
        leftover(guides_ / "future.tmp", -1h),
        leftover(guides_ / ".Finalizing-x/", 48h),  // prefixes compare in their own case
        leftover(guide_ / ".saving-v2/", 48h),      // prefixes belong to their folder
        leftover(guide_ / "steps" / ".steps-restoring-2/", 48h),
        leftover(guide_ / "steps" / "s1.json", 48h),
        leftover(guide_ / "versions" / ".steps-restoring-3/", 48h),
        leftover(guide_ / "media" / "m.tmp", 48h),  // "media" is not walked
        leftover(guide_ / "versions" / "y.tmp", 24h - 1ns),
    };
    clean_stale_leftovers(root_.path(), fs_, clock_);
    for (const Path& path : removed) EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(path))) << path;
    for (const Path& path : kept) EXPECT_TRUE(stdfs::exists(stdfs::symlink_status(path))) << path;
}

TEST_F(StaleCleanupTest, EntersOnlyRealGuideFoldersNamedByAValidId) {
    const Path odd = root_ / "guides" / "odd.name";
    const Path in_odd = leftover(odd / "x.tmp", 48h);
    const Path target = root_ / "elsewhere";
    const Path in_target = leftover(target / "y.tmp", 48h);
    stdfs::create_directory_symlink(target, guides_ / "linked");
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(in_odd));
    EXPECT_TRUE(stdfs::exists(in_target));
}

TEST_F(StaleCleanupTest, PutsBackTheStepsOfARestoreCutOffBetweenItsRenames) {
    const Path two = make_guide(root_.path(), "g2");
    const Path with_steps = make_guide(root_.path(), "g3");
    stdfs::remove_all(guide_ / "steps");
    stdfs::remove_all(two / "steps");
    write_text(guide_ / ".steps-replaced-1" / "s1.json", "{}");  // the one: goes back, however young
    write_text(two / ".steps-replaced-1" / "a.json", "{}");      // two: nobody can tell which
    write_text(two / ".steps-replaced-2" / "b.json", "{}");
    write_text(with_steps / "steps" / "s.json", "{}");  // a guide with steps keeps the folder
    write_text(with_steps / ".steps-replaced-1" / "c.json", "{}");
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(guide_ / "steps" / "s1.json"));
    EXPECT_FALSE(stdfs::exists(guide_ / ".steps-replaced-1"));
    EXPECT_FALSE(stdfs::exists(two / "steps"));
    EXPECT_TRUE(stdfs::exists(two / ".steps-replaced-1"));
    EXPECT_TRUE(stdfs::exists(two / ".steps-replaced-2"));
    EXPECT_TRUE(stdfs::exists(with_steps / ".steps-replaced-1"));
    EXPECT_TRUE(stdfs::exists(with_steps / "steps" / "s.json"));
}

// A restore's journal tells who wrote it: only an earlier run of this user
// on this PC is surely no longer at work on it; anyone else's may be, until
// it is a day old.
TEST_F(StaleCleanupTest, ARestoreJournalIsMendedAtOnceOnlyWhenAnEarlierRunOfThisUserLeftIt) {
    const LockOwner self{.name = "Ann", .pc = "DESK-7", .session = "2"};
    struct Case {
        const char* guide;
        LockOwner writer;
        std::chrono::hours age;
        bool mended;
    };
    const Case cases[] = {
        {"g1", {"Ann", "DESK-7", "1"}, 0h, true},   // this user's earlier run here
        {"g2", {"Ann", "DESK-7", "2"}, 0h, false},  // this very run
        {"g3", {"Bob", "DESK-7", "1"}, 0h, false},  // another user of this PC
        {"g4", {"Ann", "LAPTOP", "1"}, 0h, false},  // another PC
        {"g5", {"Ann", "LAPTOP", "1"}, 48h, true},  // ... a day ago
    };
    for (const Case& c : cases) {
        // Cut between bringing the version's steps in and its commit.
        const Path guide = make_guide(root_.path(), c.guide);
        const Path journal = guide / ".restore-1";
        write_text(guide / "steps" / "new.json", "{}");
        write_text(journal / "replaced" / "old.json", "{}");
        write_text(journal / "guide.json", R"({"formatVersion":1,"id":"x"})");
        write_text(journal / "restore.json", fmt::format(R"({{"name":"{}","pc":"{}","session":"{}"}})", c.writer.name,
                                                         c.writer.pc, c.writer.session));
        set_modified(journal, clock_.system_now() - c.age);
    }
    clean_stale_leftovers(root_.path(), fs_, clock_, &self);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guide);
        const Path guide = guides_ / c.guide;
        EXPECT_EQ(testing::names_in(guide / "steps"), std::vector<std::string>{c.mended ? "old.json" : "new.json"});
        EXPECT_EQ(stdfs::exists(guide / ".restore-1"), !c.mended);
    }
}

// An earlier version of this program restored by swapping the steps, then
// wrote guide.json, then deleted the previous steps: cut between the last
// two its restore was whole, cut before them half.
TEST_F(StaleCleanupTest, AnEarlierVersionsHalfRestoreIsUndoneAndAWholeOneTidied) {
    const std::pair<const char*, const char*> guides[] = {
        {"g1", "2024-02-01T08:00:00.000Z"},  // its guide.json older than the restore: half
        {"g2", "2024-03-01T10:00:00.500Z"},  // written by the restore: whole
    };
    for (const auto& [id, updated] : guides) {
        const Path guide = make_guide(root_.path(), id, fmt::format(R"({{"id":"{}","updatedAt":"{}"}})", id, updated));
        const Path point = guide / "versions" / "v9";
        write_text(point / "version.json",
                   R"({"id":"v9","createdAt":"2024-03-01T10:00:00.000Z",)"
                   R"("note":"Before restoring 01/03/2024 10:00","createdBy":"Ann","stepCount":1})");
        write_text(point / "guide.json", "{}");
        write_text(guide / "steps" / "new.json", "{}");
        write_text(guide / ".steps-replaced-1" / "old.json", "{}");
    }
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_EQ(testing::names_in(guides_ / "g1" / "steps"), std::vector<std::string>{"old.json"});
    EXPECT_EQ(testing::names_in(guides_ / "g2" / "steps"), std::vector<std::string>{"new.json"});
    for (const char* id : {"g1", "g2"}) {
        for (const std::string& name : testing::names_in(guides_ / id))
            EXPECT_FALSE(name.starts_with(".steps-")) << name;
    }
}

// A burn-in cut short after it recorded its new pictures: every step shows
// the burned picture; the originals are the next burn-in's to delete.
TEST_F(StaleCleanupTest, ABurnInCutShortShowsEveryBurnedPicture) {
    write_text(guide_ / "blur.json", R"({"pending": {"m1": "n1", "m2": "n2"}, "burned": {}})");
    write_text(guide_ / "steps" / "a.json", R"({"id":"a","media":{"id":"m1"}})");
    write_text(guide_ / "steps" / "b.json", R"({"id":"b","media":{"id":"n2"}})");  // switched before the cut
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_EQ(testing::parse_file(guide_ / "steps" / "a.json")["media"]["id"], json::Value("n1"));
    EXPECT_EQ(testing::parse_file(guide_ / "steps" / "b.json")["media"]["id"], json::Value("n2"));
    EXPECT_EQ(read_blur_record(guide_, fs_).pending.size(), 2u);
}

TEST_F(StaleCleanupTest, CleansEachLibraryOncePerRun) {
    const Path young = leftover(guides_ / ".finalizing-g2-1/", 1h);
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(young));
    clock_.advance(48h);
    const Path same_root = root_.path().parent_path().string() + "//" + root_.path().filename().string();
    clean_stale_leftovers(same_root, fs_, clock_);  // the same root, written another way
    clean_stale_leftovers(root_.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(young));

    // A library without "guides" is marked as cleaned all the same.
    TempFolder other;
    clean_stale_leftovers(other.path(), fs_, clock_);
    const Path later = leftover(other / "guides" / "x.tmp", 48h);
    clean_stale_leftovers(other.path(), fs_, clock_);
    EXPECT_TRUE(stdfs::exists(later));
}

TEST_F(StaleCleanupTest, FailuresArePassedOverSilently) {
    const Path a = leftover(guides_ / "a.tmp", 48h);
    const Path b = leftover(guides_ / "b.tmp", 48h);
    fs_.fail_nth(FsOp::remove, 1);
    remove_stale_entries(kStaleLeftoverAge, guides_, is_stale_guides_entry_name, fs_, clock_);
    EXPECT_NE(stdfs::exists(a), stdfs::exists(b));  // one failed, the walk went on
    remove_stale_entries(kStaleLeftoverAge, root_ / "missing", is_tmp_file_name, fs_, clock_);
}

TEST(StaleEntryNames, FollowTheirFolder) {
    struct Case {
        std::string_view name;
        bool guides, guide, tmp, versions;
    };
    const Case cases[] = {
        {".finalizing-x", true, false, false, false}, {".steps-restoring-x", false, true, false, false},
        {".saving-x", false, false, false, true},     {"a.tmp", true, true, true, true},
        {"a.b.TmP", true, true, true, true},          {".tmp", false, false, false, false},
        {"tmp", false, false, false, false},          {"a.tmp.json", false, false, false, false},
        {"a.tmpx", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_stale_guides_entry_name(c.name), c.guides);
        EXPECT_EQ(is_stale_guide_entry_name(c.name), c.guide);
        EXPECT_EQ(is_tmp_file_name(c.name), c.tmp);
        EXPECT_EQ(is_stale_version_entry_name(c.name), c.versions);
    }
}

}  // namespace
}  // namespace pavix::library
