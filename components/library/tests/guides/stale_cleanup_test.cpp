#include "pavix/library/guides/stale_cleanup.h"

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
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
