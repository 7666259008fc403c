#include "pavix/library/json_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/fs/posix_file_system.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// A sparse file: any size in no time and no disk space.
void make_sparse_file(const Path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

class JsonFilesTest : public ::testing::Test {
protected:
    TempFolder dir_;
    FaultyFileSystem fs_;
};

TEST_F(JsonFilesTest, ReadsAFileOfExactlyTheLimitAndRefusesOneByteMoreUnopened) {
    make_sparse_file(dir_ / "exact.json", kJsonFileLimit);
    make_sparse_file(dir_ / "over.json", kJsonFileLimit + 1);

    // Read whole: NUL bytes are no JSON, so the file got as far as the parser.
    auto exact = read_json_file(dir_ / "exact.json", fs_);
    ASSERT_FALSE(exact);
    EXPECT_EQ(exact.error().kind(), LibraryError::Kind::Damaged);
    EXPECT_EQ(fs_.calls(FsOp::read), 1);

    auto over = read_json_file(dir_ / "over.json", fs_);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind(), LibraryError::Kind::Storage);
    EXPECT_EQ(over.error().io_error()->kind(), IoErrorKind::invalid_data);
    EXPECT_EQ(over.error().message(), "Pavix could not read or write the library: file too large for a guide");
    EXPECT_EQ(fs_.calls(FsOp::read), 1);  // the size test refused it before opening
}

// Reports a size far below the real one, as if the file grew between the
// size test and the read.
class ShrinkingSizes final : public PosixFileSystem {
public:
    std::expected<FileMetadata, IoError> metadata(const Path& path) override {
        auto meta = PosixFileSystem::metadata(path);
        if (meta) meta->size = 2;
        return meta;
    }
};

TEST_F(JsonFilesTest, AFileThatGrowsAfterTheSizeTestIsReadOnlyToTheLimit) {
    make_sparse_file(dir_ / "grown.json", kJsonFileLimit + 1000);
    ShrinkingSizes fs;
    auto grown = read_json_file(dir_ / "grown.json", fs);
    ASSERT_FALSE(grown);
    EXPECT_EQ(grown.error().message(), "Pavix could not read or write the library: file too large for a guide");

    write_text(dir_ / "small-grown.json", "1" + std::string(kSmallJsonFileLimit, ' '));
    EXPECT_TRUE(read_small_json_file(dir_ / "small-grown.json", fs).is_null());
}

TEST_F(JsonFilesTest, ReportsMissingAndDamagedFiles) {
    auto missing = read_json_file(dir_ / "missing.json", fs_);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "Pavix could not read or write the library: No such file or directory (os error 2)");

    write_text(dir_ / "blank-lines.json", "{\"a\": 1}\n\n\r\n\t ");
    auto blank = read_json_file(dir_ / "blank-lines.json", fs_);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->find("a")->as_u64(), 1u);

    write_text(dir_ / "two-values.json", "{}\n{}");
    auto two = read_json_file(dir_ / "two-values.json", fs_);
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().message(), "A file in the library is damaged: trailing characters at line 2 column 1");

    write_text(dir_ / "guide.json", "{}");
    fs_.fail_nth(FsOp::read, 1);
    auto unreadable = read_json_file(dir_ / "guide.json", fs_);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message(),
              "Pavix could not read or write the library: Input/output error (os error 5)");
}

TEST_F(JsonFilesTest, SmallFilesReadAsNullOnEveryFailure) {
    write_text(dir_ / "exact.json", "1" + std::string(kSmallJsonFileLimit - 1, ' '));
    EXPECT_EQ(read_small_json_file(dir_ / "exact.json", fs_).as_u64(), 1u);

    write_text(dir_ / "over.json", "1" + std::string(kSmallJsonFileLimit, ' '));
    write_text(dir_ / "unfinished.json", "{\"a\": ");
    write_text(dir_ / "null.json", "null");
    for (const char* name : {"over.json", "unfinished.json", "null.json", "missing.json"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(read_small_json_file(dir_ / name, fs_).is_null());
    }
    fs_.fail_nth(FsOp::metadata, 1);
    EXPECT_TRUE(read_small_json_file(dir_ / "exact.json", fs_).is_null());
}

TEST_F(JsonFilesTest, WritesSortedPrettyTextWithoutAFinalLineBreak) {
    write_text(dir_ / "in.json", R"({"b": 1, "a": [], "c": {}})");
    auto value = read_json_file(dir_ / "in.json", fs_);
    ASSERT_TRUE(value);
    ASSERT_TRUE(write_json_atomically(dir_ / "out.json", *value, fs_));
    EXPECT_EQ(read_text(dir_ / "out.json"), "{\n  \"a\": [],\n  \"b\": 1,\n  \"c\": {}\n}");

    ASSERT_TRUE(write_json_new_file(dir_ / "new.json", json::Value("tab\t\x01"), fs_));
    EXPECT_EQ(read_text(dir_ / "new.json"), R"("tab\t\u0001")");
}

TEST_F(JsonFilesTest, WriteFailuresAreStorage) {
    write_text(dir_ / "old.json", "1");
    fs_.fail_nth(FsOp::flush, 1);
    auto atomic = write_json_atomically(dir_ / "old.json", json::Value(2), fs_);
    ASSERT_FALSE(atomic);
    EXPECT_EQ(atomic.error().kind(), LibraryError::Kind::Storage);
    EXPECT_EQ(read_text(dir_ / "old.json"), "1");

    auto existing = write_json_new_file(dir_ / "old.json", json::Value(2), fs_);
    ASSERT_FALSE(existing);
    ASSERT_NE(existing.error().io_error(), nullptr);
    EXPECT_EQ(existing.error().io_error()->kind(), IoErrorKind::already_exists);
    EXPECT_EQ(read_text(dir_ / "old.json"), "1");
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"old.json"});
}

}  // namespace
}  // namespace pavix::library
