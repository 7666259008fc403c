#include "pavix/library/fs/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <regex>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/fault_steps.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
using Names = std::vector<std::string>;

using Writer = std::expected<void, IoError> (*)(const Path&, std::span<const std::byte>, FileSystem&);

class AtomicWriteTest : public ::testing::Test {
protected:
    TempFolder dir_;
    FaultyFileSystem fs_;
};

TEST_F(AtomicWriteTest, ReplacesTheTargetAndFlushesItsFolder) {
    const Path target = dir_ / "step.json";
    ASSERT_TRUE(write_file_atomically(target, bytes_of("first"), fs_));
    ASSERT_TRUE(write_file_atomically(target, bytes_of("second"), fs_));
    EXPECT_EQ(read_text(target), "second");
    EXPECT_EQ(names_in(dir_.path()), Names{"step.json"});
    // Once per write: the renamed name has to reach the disk too.
    EXPECT_EQ(fs_.calls(FsOp::flush_folder), 2);
    EXPECT_EQ(fs_.calls(FsOp::flush), 2);
}

TEST_F(AtomicWriteTest, AFailureAtAnyStepKeepsTheOldContentAndNoTemporaryFile) {
    const Path target = dir_ / "guide.json";
    write_text(target, "old");
    testing::fail_each_step_in_turn(
        fs_, [&] { return write_file_atomically(target, bytes_of("new"), fs_); },
        [&](const IoError& error) {
            EXPECT_EQ(error, FaultyFileSystem::injected_error());
            EXPECT_EQ(read_text(target), "old");
            EXPECT_EQ(names_in(dir_.path()), Names{"guide.json"});
        });
    EXPECT_EQ(read_text(target), "new");
}

TEST_F(AtomicWriteTest, EachFailingStepReportsItsOwnError) {
    const Path target = dir_ / "guide.json";
    write_text(target, "old");
    for (FsOp op : {FsOp::create, FsOp::write, FsOp::flush, FsOp::close, FsOp::rename}) {
        SCOPED_TRACE(static_cast<int>(op));
        fs_.fail_nth(op, 1, IoError::from_os(ENOSPC));
        auto written = write_file_atomically(target, bytes_of("new"), fs_);
        fs_.clear_faults();
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind(), IoErrorKind::storage_full);
        EXPECT_EQ(read_text(target), "old");
        EXPECT_EQ(names_in(dir_.path()), Names{"guide.json"});
    }
}

TEST_F(AtomicWriteTest, TheTemporaryNameSitsBesideTheTarget) {
    // With the rename and the clean-up both failing, the temporary file stays
    // behind as a crash would leave it.
    fs_.fail_nth(FsOp::rename, 1);
    fs_.fail_nth(FsOp::remove, 1);
    ASSERT_FALSE(write_file_atomically(dir_ / "step.json", bytes_of("x"), fs_));
    const Names names = names_in(dir_.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(step\.json\.[0-9a-f]{32}\.tmp)"))) << names[0];
}

TEST_F(AtomicWriteTest, AFileForItsOwnerAloneIsOpenToNobodyElseFromItsFirstMoment) {
    const mode_t mask = ::umask(0);
    const Path target = dir_ / "settings.json";
    const bool mine = write_file_atomically(target, bytes_of("mine"), fs_, FileAccess::owner).has_value();
    const bool shared = write_file_atomically(dir_ / "shared.json", bytes_of("ours"), fs_).has_value();
    // The temporary file too: left behind here as a crash would leave it.
    fs_.fail_nth(FsOp::rename, 1);
    fs_.fail_nth(FsOp::remove, 1);
    const bool again = write_file_atomically(target, bytes_of("mine again"), fs_, FileAccess::owner).has_value();
    ::umask(mask);
    ASSERT_TRUE(mine && shared && !again);
    EXPECT_EQ(read_text(target), "mine");
    std::map<std::string, unsigned> modes;
    for (const std::string& name : names_in(dir_.path())) {
        struct stat status {};
        ASSERT_EQ(::stat((dir_ / name).c_str(), &status), 0);
        modes[name.ends_with(".tmp") ? "temporary" : name] = status.st_mode & 0777;
    }
    EXPECT_EQ(modes,
              (std::map<std::string, unsigned>{{"settings.json", 0600}, {"shared.json", 0666}, {"temporary", 0600}}));
}

TEST_F(AtomicWriteTest, RefusesTargetsWithoutFolderOrTextNameBeforeTouchingTheDisk) {
    struct Case {
        Path target;
        const char* text;
    };
    const Case cases[] = {
        {"/", "the file has no folder"},
        {"", "the file has no folder"},
        {dir_ / "bad-\xff.json", "the file name is not valid text"},
        {dir_ / "..", "the file name is not valid text"},
    };
    for (Writer writer : {Writer{&write_file_atomically}, Writer{&write_new_library_file}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target.string());
            auto written = writer(c.target, bytes_of("x"), fs_);
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().text(), c.text);
            EXPECT_EQ(written.error().kind(), IoErrorKind::other);
        }
    }
    EXPECT_EQ(fs_.calls(FsOp::any), 0);
}

TEST_F(AtomicWriteTest, AMissingFolderFailsAndLeavesNothing) {
    for (Writer writer : {Writer{&write_file_atomically}, Writer{&write_new_library_file}}) {
        auto written = writer(dir_ / "missing" / "file.json", bytes_of("x"), fs_);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind(), IoErrorKind::not_found);
        EXPECT_TRUE(names_in(dir_.path()).empty());
    }
}

// Both writers of new files; the staged one writes under the final name
// and leaves flushing the folder to its caller.
constexpr Writer kNewFileWriters[] = {&write_new_library_file, &write_new_staged_file};

// What the file system answers to the no-replace flag: 0 takes it; EINVAL
// refuses it, as NFS and FUSE file systems do, and the steps without it run.
constexpr int kNoReplaceFlagAnswers[] = {0, EINVAL};

TEST_F(AtomicWriteTest, NewFileIsWrittenWholeOrNotAtAll) {
    const Path path = dir_ / "picture.webp";
    for (int flag_answer : kNoReplaceFlagAnswers) {
        fs_.refuse_no_replace_flag(flag_answer);
        for (Writer writer : kNewFileWriters) {
            SCOPED_TRACE(flag_answer);
            std::filesystem::remove(path);
            testing::fail_each_step_in_turn(
                fs_, [&] { return writer(path, bytes_of("picture"), fs_); },
                [&](const IoError&) { EXPECT_TRUE(names_in(dir_.path()).empty()); });
            EXPECT_EQ(read_text(path), "picture");
            EXPECT_EQ(names_in(dir_.path()), Names{"picture.webp"});
        }
    }
    EXPECT_GT(fs_.calls(FsOp::link), 0);
}

TEST_F(AtomicWriteTest, AStagedFileIsCreatedUnderItsNameAndFlushedWithoutItsFolder) {
    ASSERT_TRUE(write_new_staged_file(dir_ / "s1.json", bytes_of("step"), fs_));
    EXPECT_EQ(read_text(dir_ / "s1.json"), "step");
    EXPECT_EQ(fs_.calls(FsOp::create), 1);
    EXPECT_EQ(fs_.calls(FsOp::flush), 1);
    EXPECT_EQ(fs_.calls(FsOp::rename), 0);
    EXPECT_EQ(fs_.calls(FsOp::flush_folder), 0);
}

TEST_F(AtomicWriteTest, NewFileRefusesAnExistingEntryAndLeavesIt) {
    write_text(dir_ / "taken.json", "old");
    std::filesystem::create_directory(dir_ / "empty-folder");
    for (int flag_answer : kNoReplaceFlagAnswers) {
        fs_.refuse_no_replace_flag(flag_answer);
        for (Writer writer : kNewFileWriters) {
            for (const char* name : {"taken.json", "empty-folder"}) {
                SCOPED_TRACE(::testing::Message() << name << ", flag answered with " << flag_answer);
                auto written = writer(dir_ / name, bytes_of("new"), fs_);
                ASSERT_FALSE(written);
                EXPECT_EQ(written.error().kind(), IoErrorKind::already_exists);
            }
        }
    }
    EXPECT_EQ(read_text(dir_ / "taken.json"), "old");
    EXPECT_EQ(names_in(dir_.path()), (Names{"empty-folder", "taken.json"}));
}

TEST_F(AtomicWriteTest, ABareFileNameIsWrittenInTheCurrentFolder) {
    const Path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    auto written = write_file_atomically("bare.json", bytes_of("x"), fs_);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(read_text(dir_ / "bare.json"), "x");
}

}  // namespace
}  // namespace pavix::library
