#include "pavix/library/fs/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
protected:
    PosixFileSystem fs_;
    TempFolder dir_;
};

TEST(IoErrorText, OsErrorsCarryTheirCodeAndOwnErrorsStandAlone) {
    const IoError missing = IoError::from_os(ENOENT);
    EXPECT_EQ(missing.text(), "No such file or directory (os error 2)");
    EXPECT_EQ(missing.kind(), IoErrorKind::not_found);
    EXPECT_EQ(missing.os_code(), ENOENT);
    EXPECT_EQ(IoError::from_os(EEXIST).kind(), IoErrorKind::already_exists);

    const IoError own(IoErrorKind::invalid_data, "file too large for a guide");
    EXPECT_EQ(own.text(), "file too large for a guide");
    EXPECT_FALSE(own.os_code().has_value());
    EXPECT_EQ(IoError::write_zero().text(), "failed to write whole buffer");
    EXPECT_EQ(IoError::write_zero().kind(), IoErrorKind::write_zero);
}

TEST_F(PosixFileSystemTest, MetadataFollowsLinksWhereAskedTo) {
    write_text(dir_ / "file", "12345");
    stdfs::create_directory(dir_ / "folder");
    stdfs::create_symlink(dir_ / "file", dir_ / "link-to-file");
    stdfs::create_symlink(dir_ / "gone", dir_ / "dangling");

    struct Case {
        const char* name;
        std::optional<FileKind> followed;  // nothing: the query fails with not found
        FileKind itself;
    };
    const Case cases[] = {
        {"file", FileKind::file, FileKind::file},
        {"folder", FileKind::folder, FileKind::folder},
        {"link-to-file", FileKind::file, FileKind::symlink},
        {"dangling", std::nullopt, FileKind::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto followed = fs_.metadata(dir_ / c.name);
        if (c.followed) {
            ASSERT_TRUE(followed) << followed.error().text();
            EXPECT_EQ(followed->kind, *c.followed);
        } else {
            ASSERT_FALSE(followed);
            EXPECT_EQ(followed.error().kind(), IoErrorKind::not_found);
        }
        auto itself = fs_.symlink_metadata(dir_ / c.name);
        ASSERT_TRUE(itself);
        EXPECT_EQ(itself->kind, c.itself);
    }
    EXPECT_EQ(fs_.metadata(dir_ / "link-to-file")->size, 5u);
}

TEST_F(PosixFileSystemTest, ReadFileStopsOneByteAfterTheLimit) {
    write_text(dir_ / "file", std::string(100, 'x'));
    struct Case {
        std::uint64_t limit;
        std::size_t read;
    };
    for (const Case c : {Case{10, 11}, Case{99, 100}, Case{100, 100}, Case{1000, 100}, Case{0, 1}}) {
        SCOPED_TRACE(c.limit);
        auto text = fs_.read_file(dir_ / "file", c.limit);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), c.read);
    }
    EXPECT_EQ(fs_.read_file(dir_ / "missing", 10).error().kind(), IoErrorKind::not_found);
}

TEST_F(PosixFileSystemTest, CreateNewRefusesAnyExistingEntry) {
    write_text(dir_ / "file", "old");
    stdfs::create_symlink(dir_ / "gone", dir_ / "dangling");
    for (const char* name : {"file", "dangling"}) {
        SCOPED_TRACE(name);
        auto created = fs_.create_new(dir_ / name);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind(), IoErrorKind::already_exists);
    }
    EXPECT_EQ(read_text(dir_ / "file"), "old");
    EXPECT_FALSE(stdfs::exists(dir_ / "gone"));

    auto file = fs_.create_new(dir_ / "new");
    ASSERT_TRUE(file);
    const std::string_view text = "hello";
    EXPECT_EQ((*file)->write_some(bytes_of(text)), text.size());
    EXPECT_TRUE((*file)->sync());
    EXPECT_TRUE((*file)->close());
    EXPECT_FALSE((*file)->close());
    EXPECT_EQ(read_text(dir_ / "new"), "hello");
}

TEST_F(PosixFileSystemTest, CreateOrTruncateWritesTheSameFileFromItsStart) {
    auto created = fs_.create_or_truncate(dir_ / "page");
    ASSERT_TRUE(created);
    ASSERT_TRUE((*created)->write_some(bytes_of("a longer first page")));
    ASSERT_TRUE((*created)->close());

    const int held = ::open((dir_ / "page").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    auto again = fs_.create_or_truncate(dir_ / "page");
    ASSERT_TRUE(again);
    ASSERT_TRUE((*again)->write_some(bytes_of("second")));
    ASSERT_TRUE((*again)->close());
    // The holder of the old opening reads the new content: the file was
    // emptied, not deleted and made anew.
    char seen[32] = {};
    EXPECT_EQ(::pread(held, seen, sizeof seen, 0), 6);
    ::close(held);
    EXPECT_EQ(std::string_view(seen), "second");
    EXPECT_EQ(read_text(dir_ / "page"), "second");

    auto missing_folder = fs_.create_or_truncate(dir_ / "nowhere" / "page");
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().kind(), IoErrorKind::not_found);
}

TEST_F(PosixFileSystemTest, RenameNoReplaceRefusesEvenAnEmptyFolder) {
    write_text(dir_ / "staging" / "guide.json", "{}");
    stdfs::create_directory(dir_ / "taken");

    auto renamed = fs_.rename_no_replace(dir_ / "staging", dir_ / "taken");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().kind(), IoErrorKind::already_exists);
    EXPECT_TRUE(stdfs::exists(dir_ / "staging" / "guide.json"));
    EXPECT_TRUE(stdfs::is_empty(dir_ / "taken"));

    ASSERT_TRUE(fs_.rename_no_replace(dir_ / "staging", dir_ / "guide"));
    EXPECT_TRUE(stdfs::exists(dir_ / "guide" / "guide.json"));
}

TEST_F(PosixFileSystemTest, RenameReplaceWorksOnAnOpenFile) {
    write_text(dir_ / "target", "old");
    auto file = fs_.create_new(dir_ / "target.tmp");
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->write_some(bytes_of("new")));
    ASSERT_TRUE(fs_.rename_replace(dir_ / "target.tmp", dir_ / "target"));
    ASSERT_TRUE((*file)->close());
    EXPECT_EQ(read_text(dir_ / "target"), "new");
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"target"});
}

TEST_F(PosixFileSystemTest, CreatesFoldersOneOrAll) {
    EXPECT_EQ(fs_.create_folder(dir_ / "a" / "b").error().kind(), IoErrorKind::not_found);
    ASSERT_TRUE(fs_.create_folder_all(dir_ / "a" / "b" / "c"));
    ASSERT_TRUE(fs_.create_folder_all(dir_ / "a" / "b" / "c"));  // existing is fine
    EXPECT_EQ(fs_.create_folder(dir_ / "a").error().kind(), IoErrorKind::already_exists);
    ASSERT_TRUE(fs_.create_folder(dir_ / "a" / "d"));
    EXPECT_TRUE(stdfs::is_directory(dir_ / "a" / "b" / "c"));
    EXPECT_TRUE(stdfs::is_directory(dir_ / "a" / "d"));
    write_text(dir_ / "file", "");
    EXPECT_FALSE(fs_.create_folder_all(dir_ / "file" / "sub"));
}

TEST_F(PosixFileSystemTest, RemoveFolderAllNeverFollowsLinks) {
    write_text(dir_ / "outside" / "keep.txt", "keep");
    write_text(dir_ / "tree" / "a" / "b" / "file", "x");
    write_text(dir_ / "tree" / "top", "x");
    stdfs::create_directory_symlink(dir_ / "outside", dir_ / "tree" / "a" / "link-to-folder");
    stdfs::create_symlink(dir_ / "outside" / "keep.txt", dir_ / "tree" / "link-to-file");
    stdfs::create_directory_symlink(dir_ / "outside", dir_ / "link-as-root");

    ASSERT_TRUE(fs_.remove_folder_all(dir_ / "tree"));
    ASSERT_TRUE(fs_.remove_folder_all(dir_ / "link-as-root"));  // deletes the link, not the folder
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"outside"});
    EXPECT_EQ(read_text(dir_ / "outside" / "keep.txt"), "keep");

    EXPECT_EQ(fs_.remove_folder_all(dir_ / "missing").error().kind(), IoErrorKind::not_found);
    EXPECT_EQ(fs_.remove_folder_all(dir_ / "outside" / "keep.txt").error().kind(), IoErrorKind::not_a_folder);
}

TEST_F(PosixFileSystemTest, RemoveFolderAllHandlesTreesDeeperThanAnyLimit) {
    // 2,500 levels: more than the usual 1,024 open descriptors (so one per
    // level would fail) and a path longer than PATH_MAX (so it is built, and
    // must be removed, one level at a time).
    write_text(dir_ / "deep" / "beside", "x");
    int fd = ::open((dir_ / "deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 2500; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0777), 0);
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    const int file = ::openat(fd, "file", O_WRONLY | O_CREAT, 0666);
    ::close(file);
    ::close(fd);

    ASSERT_TRUE(fs_.remove_folder_all(dir_ / "deep"));
    EXPECT_TRUE(stdfs::is_empty(dir_.path()));
}

TEST_F(PosixFileSystemTest, ListFolderReportsEntriesWithoutFollowingLinks) {
    write_text(dir_ / "list" / "file", "1234");
    stdfs::create_directory(dir_ / "list" / "folder");
    stdfs::create_directory_symlink(dir_ / "list" / "folder", dir_ / "list" / "link");
    const std::string raw_name = "bad-\xff-name";
    write_text(dir_ / "list" / raw_name, "");

    auto listing = fs_.list_folder(dir_ / "list");
    ASSERT_TRUE(listing);
    std::map<std::string, FolderEntry> by_name;
    for (auto& entry : *listing) {
        ASSERT_TRUE(entry);
        by_name[entry->name] = *entry;
    }
    ASSERT_EQ(by_name.size(), 4u);
    EXPECT_EQ(by_name["file"].kind, FileKind::file);
    EXPECT_EQ(by_name["file"].size, 4u);
    EXPECT_EQ(by_name["folder"].kind, FileKind::folder);
    EXPECT_EQ(by_name["link"].kind, FileKind::symlink);
    EXPECT_EQ(by_name.count(raw_name), 1u);
    EXPECT_GT(by_name["file"].modified.time_since_epoch().count(), 0);

    EXPECT_EQ(fs_.list_folder(dir_ / "missing").error().kind(), IoErrorKind::not_found);
    EXPECT_EQ(fs_.list_folder(dir_ / "list" / "file").error().kind(), IoErrorKind::not_a_folder);
}

TEST_F(PosixFileSystemTest, CopyFileReplacesTheTargetButNeverItsOwnSource) {
    write_text(dir_ / "source", "content");
    write_text(dir_ / "target", "a much longer old content");
    ASSERT_TRUE(fs_.copy_file(dir_ / "source", dir_ / "target"));
    EXPECT_EQ(read_text(dir_ / "target"), "content");

    stdfs::create_symlink(dir_ / "source", dir_ / "alias");
    EXPECT_FALSE(fs_.copy_file(dir_ / "source", dir_ / "alias"));
    EXPECT_EQ(read_text(dir_ / "source"), "content");
}

TEST_F(PosixFileSystemTest, CanonicalResolvesLinksAndDots) {
    stdfs::create_directories(dir_ / "real" / "sub");
    stdfs::create_directory_symlink(dir_ / "real", dir_ / "alias");
    auto resolved = fs_.canonical(dir_ / "alias" / "sub" / ".." / "sub");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, stdfs::canonical(dir_ / "real" / "sub"));
    EXPECT_EQ(fs_.canonical(dir_ / "missing").error().kind(), IoErrorKind::not_found);
}

TEST_F(PosixFileSystemTest, SyncFolderFlushesAFolderAndRefusesAFile) {
    write_text(dir_ / "file", "");
    EXPECT_TRUE(fs_.sync_folder(dir_.path()));
    EXPECT_FALSE(fs_.sync_folder(dir_ / "file"));
}

}  // namespace
}  // namespace pavix::library
