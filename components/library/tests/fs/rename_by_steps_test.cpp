#include "pavix/library/fs/rename_by_steps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/fs/posix_file_system.h"
#include "support/fault_steps.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
using Names = std::vector<std::string>;
namespace stdfs = std::filesystem;

// A mount whose file system answers the no-replace flag with one errno, as
// the NFS client and FUSE file systems without rename2 do, counting the asks;
// with the answer 0, a mount that takes the flag.
class FlagAnsweringMount final : public PosixFileSystem {
public:
    explicit FlagAnsweringMount(int answer) : answer(answer) {}
    int answer;
    int flag_asks = 0;

protected:
    int rename_with_no_replace_flag(const Path& from, const Path& to) override {
        ++flag_asks;
        return answer != 0 ? answer : PosixFileSystem::rename_with_no_replace_flag(from, to);
    }
};

// A file and a folder to move, and a file and an empty folder in the way.
void make_movers_and_obstacles(const TempFolder& dir) {
    write_text(dir / "comment.json", "comment");
    write_text(dir / "staging" / "guide.json", "{}");
    write_text(dir / "taken.json", "old");
    stdfs::create_directory(dir / "empty");
}

// Moving either onto either obstacle fails as taken and changes nothing;
// onto a free name it moves.
void expect_no_replace_moves(FileSystem& fs, const TempFolder& dir) {
    for (const char* from : {"comment.json", "staging"}) {
        for (const char* to : {"taken.json", "empty"}) {
            SCOPED_TRACE(::testing::Message() << from << " to " << to);
            auto moved = fs.rename_no_replace(dir / from, dir / to);
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().kind(), IoErrorKind::already_exists);
        }
    }
    EXPECT_EQ(names_in(dir.path()), (Names{"comment.json", "empty", "staging", "taken.json"}));
    EXPECT_EQ(read_text(dir / "taken.json"), "old");
    EXPECT_TRUE(stdfs::is_empty(dir / "empty"));

    ASSERT_TRUE(fs.rename_no_replace(dir / "comment.json", dir / "c1.json"));
    ASSERT_TRUE(fs.rename_no_replace(dir / "staging", dir / "guide"));
    EXPECT_EQ(names_in(dir.path()), (Names{"c1.json", "empty", "guide", "taken.json"}));
    EXPECT_EQ(read_text(dir / "c1.json"), "comment");
    EXPECT_EQ(read_text(dir / "guide" / "guide.json"), "{}");
}

class RefusedFlagTest : public ::testing::TestWithParam<int> {
protected:
    TempFolder dir_;
};

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedFlagTest, ::testing::Values(EINVAL, ENOSYS, EOPNOTSUPP));

TEST_P(RefusedFlagTest, TheRealFileSystemMovesWithoutReplacingAndAsksTheMountEachTime) {
    FlagAnsweringMount fs(GetParam());
    make_movers_and_obstacles(dir_);
    expect_no_replace_moves(fs, dir_);
    EXPECT_EQ(fs.flag_asks, 6);
}

// A mount is known by its device number only, and the numbers of FUSE, NFS,
// tmpfs and overlay mounts are handed out again once one is unmounted. Two
// folders on one device stand for a mount that refused the flag and a later
// mount given its number, which takes it: each move there asks for it.
TEST(RefusedFlag, ALaterMountWithTheSameDeviceNumberIsAskedForTheFlag) {
    TempFolder gone;
    TempFolder later;
    struct stat gone_status {};
    struct stat later_status {};
    ASSERT_EQ(::stat(gone.path().c_str(), &gone_status), 0);
    ASSERT_EQ(::stat(later.path().c_str(), &later_status), 0);
    ASSERT_EQ(gone_status.st_dev, later_status.st_dev);

    FlagAnsweringMount fs(EOPNOTSUPP);
    write_text(gone / "a", "a");
    ASSERT_TRUE(fs.rename_no_replace(gone / "a", gone / "b"));
    EXPECT_EQ(names_in(gone.path()), Names{"b"});

    fs.answer = 0;
    fs.flag_asks = 0;
    make_movers_and_obstacles(later);
    expect_no_replace_moves(fs, later);
    EXPECT_EQ(fs.flag_asks, 6);
}

TEST_P(RefusedFlagTest, TheSeamTakesTheSameStepsAndCountsThem) {
    FaultyFileSystem fs;
    fs.refuse_no_replace_flag(GetParam());
    make_movers_and_obstacles(dir_);
    expect_no_replace_moves(fs, dir_);
    EXPECT_EQ(fs.calls(FsOp::link), 3);  // the two refused file moves and the one that went through
}

TEST(RefusedFlag, AFailureAtAnyStepLeavesTheEntryUnderItsOldNameOnly) {
    TempFolder dir;
    FaultyFileSystem fs;
    fs.refuse_no_replace_flag(EINVAL);
    write_text(dir / "comment.json.0123.tmp", "comment");
    write_text(dir / "staging" / "guide.json", "{}");
    struct Case {
        const char* from;
        const char* to;
    };
    for (const Case c : {Case{"comment.json.0123.tmp", "comment.json"}, Case{"staging", "guide"}}) {
        SCOPED_TRACE(c.from);
        const Names before = names_in(dir.path());
        testing::fail_each_step_in_turn(
            fs, [&] { return fs.rename_no_replace(dir / c.from, dir / c.to); },
            [&](const IoError&) { EXPECT_EQ(names_in(dir.path()), before); });
        EXPECT_FALSE(stdfs::exists(dir / c.from));
        EXPECT_TRUE(stdfs::exists(dir / c.to));
    }
    EXPECT_EQ(read_text(dir / "comment.json"), "comment");
    // Removing the old name failed once, so the new one went again.
    EXPECT_GE(fs.calls(FsOp::remove), 2);
}

TEST(RefusedFlag, AFolderMovedIntoItselfSaysNothingAboutTheMount) {
    TempFolder dir;
    FlagAnsweringMount fs(EINVAL);
    stdfs::create_directory(dir / "folder");
    auto moved = fs.rename_no_replace(dir / "folder", dir / "folder" / "inside");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().os_code(), EINVAL);
    write_text(dir / "a", "a");
    ASSERT_TRUE(fs.rename_no_replace(dir / "a", dir / "b"));
    ASSERT_TRUE(fs.rename_no_replace(dir / "b", dir / "c"));
    EXPECT_EQ(fs.flag_asks, 3);
    EXPECT_EQ(names_in(dir.path()), (Names{"c", "folder"}));
}

TEST(RefusedFlag, OtherAnswersToTheFlagFailTheMove) {
    TempFolder dir;
    write_text(dir / "a", "a");
    FlagAnsweringMount mount(EXDEV);
    FaultyFileSystem seam;
    seam.refuse_no_replace_flag(EXDEV);
    for (FileSystem* fs : std::initializer_list<FileSystem*>{&mount, &seam, &mount}) {
        auto moved = fs->rename_no_replace(dir / "a", dir / "b");
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().os_code(), EXDEV);
    }
    EXPECT_EQ(mount.flag_asks, 2);
    EXPECT_EQ(seam.calls(FsOp::link), 0);
    seam.refuse_no_replace_flag(0);  // the real file system answers again
    EXPECT_TRUE(seam.rename_no_replace(dir / "a", dir / "b"));
    EXPECT_EQ(names_in(dir.path()), Names{"b"});
}

}  // namespace
}  // namespace pavix::library
