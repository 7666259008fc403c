#include "pavix/library/fs/durable_write.h"

#include <gtest/gtest.h>

#include <chrono>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/fault_steps.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::fail_each_step_in_turn;
using testing::names_in;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
using Names = std::vector<std::string>;

class DurableWriteTest : public ::testing::Test {
protected:
    TempFolder dir_;
    FaultyFileSystem fs_;
};

TEST_F(DurableWriteTest, ViaTmpCreatesMissingFoldersAndReplacesTheTarget) {
    const Path target = dir_ / "session" / "events" / "00000000000000000001.json";
    ASSERT_TRUE(write_file_via_tmp(target, bytes_of("first"), fs_));
    ASSERT_TRUE(write_file_via_tmp(target, bytes_of("second"), fs_));
    EXPECT_EQ(read_text(target), "second");
    EXPECT_EQ(names_in(target.parent_path()), Names{"00000000000000000001.json"});
    EXPECT_EQ(fs_.calls(FsOp::flush), 2);
}

TEST_F(DurableWriteTest, TheTemporaryNameAppendsTmpOrDataTmp) {
    struct Case {
        std::string target, temporary;
    };
    const Case cases[] = {
        {"00000000000000000001.json", "00000000000000000001.json.tmp"},
        {"archive.tar.gz", "archive.tar.gz.tmp"},
        {"session", "session.data.tmp"},
        {".stopped", ".stopped.data.tmp"},  // a leading dot starts no extension
        {"name.", "name..tmp"},
        {"shot.\xff\xfe", "shot.data.tmp"},  // an extension that is not text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        TempFolder dir;
        // With the rename and the clean-up failing, the temporary file stays
        // behind as a crash would leave it.
        fs_.fail_nth(FsOp::rename, 1);
        fs_.fail_nth(FsOp::remove, 1);
        EXPECT_FALSE(write_file_via_tmp(dir / c.target, bytes_of("x"), fs_));
        fs_.clear_faults();
        EXPECT_EQ(names_in(dir.path()), Names{c.temporary});
    }
}

TEST_F(DurableWriteTest, APathWithoutAFileNameIsRefusedBeforeTouchingTheDisk) {
    for (const Path& target : {dir_ / "..", dir_.path() / "", Path("/")}) {
        SCOPED_TRACE(target.string());
        auto written = write_file_via_tmp(target, bytes_of("x"), fs_);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().text(), "the path names no file");
    }
    EXPECT_EQ(fs_.calls(FsOp::any), 0);
}

TEST_F(DurableWriteTest, AStaleTemporaryFileFailsOneWriteAndIsRemoved) {
    const Path target = dir_ / "00000000000000000001.json";
    write_text(target, "old");
    write_text(dir_ / "00000000000000000001.json.tmp", "torn");

    auto first = write_file_via_tmp(target, bytes_of("new"), fs_);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(names_in(dir_.path()), Names{"00000000000000000001.json"});

    ASSERT_TRUE(write_file_via_tmp(target, bytes_of("new"), fs_));
    EXPECT_EQ(read_text(target), "new");
}

TEST_F(DurableWriteTest, ViaTmpFailingAtAnyStepLeavesNoTemporaryFile) {
    const Path target = dir_ / "events" / "00000000000000000002.json";
    write_text(target, "old");
    int closes_before = 0;
    fail_each_step_in_turn(
        fs_,
        [&] {
            closes_before = fs_.calls(FsOp::close);
            return write_file_via_tmp(target, bytes_of("new"), fs_);
        },
        [&](const IoError& error) {
            EXPECT_EQ(error, FaultyFileSystem::injected_error());
            EXPECT_EQ(names_in(target.parent_path()), Names{"00000000000000000002.json"});
            // The rename happens while the file is open, so a failing close
            // finds the new content already in place; never anything torn.
            const std::string content = read_text(target);
            EXPECT_TRUE(content == "old" || (content == "new" && fs_.calls(FsOp::close) > closes_before)) << content;
            write_text(target, "old");
        });
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(names_in(target.parent_path()), Names{"00000000000000000002.json"});
    // The last call, the folder flush, failed without failing the write.
    EXPECT_EQ(fs_.calls(FsOp::flush_folder), 1);
}

TEST_F(DurableWriteTest, ViaTmpReportsTheFailingStepsOwnError) {
    const Path target = dir_ / "entry.json";
    for (FsOp op : {FsOp::create_folder, FsOp::create, FsOp::write, FsOp::flush, FsOp::rename, FsOp::close}) {
        SCOPED_TRACE(static_cast<int>(op));
        fs_.fail_nth(op, 1, IoError::from_os(ENOSPC));
        auto written = write_file_via_tmp(target, bytes_of("new"), fs_);
        fs_.clear_faults();
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind(), IoErrorKind::storage_full);
        EXPECT_EQ(names_in(dir_.path()), op == FsOp::close ? Names{"entry.json"} : Names{});
        std::filesystem::remove(target);
    }
}

TEST_F(DurableWriteTest, ADelayedStepWaitsAndThenGoesAheadOrFailsAsArmed) {
    const Path target = dir_ / "entry.json";
    fs_.delay_every(FsOp::rename, std::chrono::milliseconds(40));
    const auto timed = [&] {
        const auto start = std::chrono::steady_clock::now();
        const bool written = write_file_via_tmp(target, bytes_of("slow"), fs_).has_value();
        return std::pair{written, std::chrono::steady_clock::now() - start};
    };
    const auto [written, took] = timed();
    EXPECT_TRUE(written);
    EXPECT_GE(took, std::chrono::milliseconds(40));
    EXPECT_EQ(read_text(target), "slow");

    fs_.fail_every(FsOp::rename);
    const auto [failed, waited] = timed();
    EXPECT_FALSE(failed);
    EXPECT_GE(waited, std::chrono::milliseconds(40));
    // The delay outlasts the faults, and ends with zero.
    fs_.clear_faults();
    EXPECT_GE(timed().second, std::chrono::milliseconds(40));
    fs_.delay_every(FsOp::rename, std::chrono::milliseconds(0));
    EXPECT_TRUE(timed().first);
}

TEST_F(DurableWriteTest, TheFolderIsFlushedAfterTheRenameOnly) {
    const Path target = dir_ / "entry.json";
    fs_.fail_nth(FsOp::rename, 1);
    ASSERT_FALSE(write_file_via_tmp(target, bytes_of("x"), fs_));
    EXPECT_EQ(fs_.calls(FsOp::flush_folder), 0);
    fs_.clear_faults();
    ASSERT_TRUE(write_file_via_tmp(target, bytes_of("x"), fs_));
    EXPECT_EQ(fs_.calls(FsOp::flush_folder), 1);
}

TEST_F(DurableWriteTest, NewFileCreatesFoldersAndRefusesAnExistingFile) {
    const Path path = dir_ / "session" / "media" / "click-17.webp";
    ASSERT_TRUE(write_new_file_durably(path, bytes_of("picture"), fs_));
    EXPECT_EQ(read_text(path), "picture");
    EXPECT_EQ(fs_.calls(FsOp::flush), 1);
    EXPECT_EQ(fs_.calls(FsOp::flush_folder), 1);

    const int calls_before = fs_.calls(FsOp::any);
    auto again = write_new_file_durably(path, bytes_of("other"), fs_);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(read_text(path), "picture");
    EXPECT_EQ(names_in(path.parent_path()), Names{"click-17.webp"});
    // Only the folder check and the refused creation: nothing was deleted.
    EXPECT_EQ(fs_.calls(FsOp::remove), 0);
    EXPECT_EQ(fs_.calls(FsOp::any) - calls_before, 2);
}

TEST_F(DurableWriteTest, NewFileFailingAtAnyStepLeavesNoPartialFile) {
    const Path path = dir_ / "media" / "keys-5.webp";
    std::filesystem::create_directory(dir_ / "media");
    fail_each_step_in_turn(
        fs_, [&] { return write_new_file_durably(path, bytes_of("picture"), fs_); },
        [&](const IoError&) { EXPECT_TRUE(names_in(path.parent_path()).empty()); });
    EXPECT_EQ(read_text(path), "picture");
    EXPECT_EQ(fs_.calls(FsOp::flush_folder), 1);

    // A full disk mid-write: the write takes nothing.
    std::filesystem::remove(path);
    fs_.write_nothing_nth(1);
    auto full = write_new_file_durably(path, bytes_of("picture"), fs_);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().text(), "failed to write whole buffer");
    EXPECT_TRUE(names_in(path.parent_path()).empty());
}

}  // namespace
}  // namespace pavix::library
