#include "pavix/library/util/folder_cursor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

TEST(FolderCursor, WalksPlainFilesOrRealSubFoldersOnly) {
    TempFolder dir;
    write_text(dir / "file", "x");
    stdfs::create_directory(dir / "folder");
    stdfs::create_directory_symlink(dir / "folder", dir / "folder-link");
    stdfs::create_symlink(dir / "file", dir / "file-link");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    const auto collect = [&](auto next) {
        auto cursor = FolderCursor::open(dir.path());
        EXPECT_TRUE(cursor);
        std::vector<std::string> names;
        while (auto path = next(*cursor)) names.push_back(path->filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(collect([](FolderCursor& c) { return next_file_entry(c); }), (std::vector<std::string>{"file", "pipe"}));
    EXPECT_EQ(collect([](FolderCursor& c) { return next_subfolder_entry(c); }), std::vector<std::string>{"folder"});
    EXPECT_EQ(FolderCursor::open(dir / "missing").error().kind(), IoErrorKind::not_found);
}

}  // namespace
}  // namespace pavix::library
