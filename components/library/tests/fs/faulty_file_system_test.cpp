#include "pavix/library/fs/faulty_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/fs/posix_file_system.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::TempFolder;
using testing::write_text;

TEST(FaultyFileSystem, FailsTheNthCallCountedFromArming) {
    TempFolder dir;
    write_text(dir / "file", "x");
    FaultyFileSystem fs;
    ASSERT_TRUE(fs.metadata(dir / "file"));  // counted before arming; does not shift the fault
    fs.fail_nth(FsOp::metadata, 2);
    EXPECT_TRUE(fs.metadata(dir / "file"));
    auto failed = fs.symlink_metadata(dir / "file");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), FaultyFileSystem::injected_error());
    EXPECT_EQ(failed.error().text(), "Input/output error (os error 5)");
    EXPECT_TRUE(fs.metadata(dir / "file"));  // fires once
    EXPECT_EQ(fs.calls(FsOp::metadata), 4);
    EXPECT_EQ(fs.calls(FsOp::any), 4);
}

TEST(FaultyFileSystem, FailsEveryCallOfAKindUntilCleared) {
    TempFolder dir;
    FaultyFileSystem fs;
    fs.fail_every(FsOp::create_folder, IoError::from_os(ENOSPC));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fs.create_folder(dir / "a").error().kind(), IoErrorKind::storage_full);
    }
    EXPECT_TRUE(fs.list_folder(dir.path()));  // other kinds pass
    fs.clear_faults();
    EXPECT_TRUE(fs.create_folder(dir / "a"));
}

TEST(FaultyFileSystem, ReachesWritesOnTheFilesItOpens) {
    TempFolder dir;
    FaultyFileSystem fs;
    auto file = fs.create_new(dir / "file");
    ASSERT_TRUE(file);

    // An interrupted write is repeated; the bytes all arrive.
    fs.fail_nth(FsOp::write, 1, IoError::from_os(EINTR));
    ASSERT_TRUE(write_all_bytes(**file, bytes_of("abc")));

    // A write that takes nothing ends the loop instead of spinning.
    fs.write_nothing_nth(1);
    auto zero = write_all_bytes(**file, bytes_of("def"));
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().kind(), IoErrorKind::write_zero);
    EXPECT_EQ(zero.error().text(), "failed to write whole buffer");

    fs.fail_nth(FsOp::flush, 1);
    EXPECT_FALSE((*file)->sync());
    EXPECT_TRUE((*file)->sync());
    ASSERT_TRUE((*file)->close());
    EXPECT_EQ(testing::read_text(dir / "file"), "abc");
}

TEST(FaultyFileSystem, CanStandInAsTheProcessDefault) {
    PosixFileSystem real;
    FaultyFileSystem faulty(real);
    FileSystem* before = &default_file_system();
    {
        ScopedDefaultFileSystem installed(faulty);
        EXPECT_EQ(&default_file_system(), &faulty);
    }
    EXPECT_EQ(&default_file_system(), before);
}

}  // namespace
}  // namespace pavix::library
