#include "pavix/library/guides/guides.h"

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

class GuidesTest : public ::testing::Test {
protected:
    // A library with the guide "g1" (guide.json of 2 bytes).
    GuidesTest() { write_text(guide_ / "guide.json", "{}"); }

    TempFolder root_;
    Path guide_ = root_ / "guides" / "g1";
    FaultyFileSystem fs_;
};

TEST_F(GuidesTest, ResolvesOnlyValidIdsWhoseGuideJsonIsAFile) {
    write_text(root_ / "elsewhere" / "real.json", "{}");
    stdfs::create_directories(root_ / "guides" / "no-document");
    stdfs::create_directories(root_ / "guides" / "document-folder" / "guide.json");
    stdfs::create_directories(root_ / "guides" / "linked");
    stdfs::create_symlink(root_ / "elsewhere" / "real.json", root_ / "guides" / "linked" / "guide.json");
    stdfs::create_directories(root_ / "guides" / "dangling");
    stdfs::create_symlink(root_ / "gone.json", root_ / "guides" / "dangling" / "guide.json");
    const std::string longest(128, 'a');
    write_text(root_ / "guides" / longest / "guide.json", "{}");

    struct Case {
        std::string id;
        std::optional<LibraryError::Kind> error;
    };
    const Case cases[] = {
        {"g1", std::nullopt},
        {"linked", std::nullopt},
        {longest, std::nullopt},
        {"missing", LibraryError::Kind::GuideNotFound},
        {"no-document", LibraryError::Kind::GuideNotFound},
        {"document-folder", LibraryError::Kind::GuideNotFound},
        {"dangling", LibraryError::Kind::GuideNotFound},
        {std::string(129, 'a'), LibraryError::Kind::InvalidId},
        {"", LibraryError::Kind::InvalidId},
        {"..", LibraryError::Kind::InvalidId},
        {"a b", LibraryError::Kind::InvalidId},
        {"caf\xc3\xa9", LibraryError::Kind::InvalidId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto folder = resolve_guide_folder(root_.path(), c.id, fs_);
        if (!c.error) {
            ASSERT_TRUE(folder) << folder.error().message();
            EXPECT_EQ(*folder, root_ / "guides" / c.id);
        } else {
            ASSERT_FALSE(folder);
            EXPECT_EQ(folder.error().kind(), *c.error);
        }
    }
    EXPECT_EQ(resolve_guide_folder(root_.path(), "a.b", fs_).error().message(), "The guide id is invalid.");
}

TEST_F(GuidesTest, TestsTheIdBeforeLookingAtTheDisk) {
    ASSERT_FALSE(resolve_guide_folder(root_.path(), "../g1", fs_));
    EXPECT_EQ(fs_.calls(FsOp::any), 0);
    fs_.fail_every(FsOp::metadata);
    EXPECT_EQ(resolve_guide_folder(root_.path(), "g1", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
}

TEST_F(GuidesTest, MetaReadsEachSideFileOnItsOwn) {
    write_text(guide_ / "history.json", R"([{"at": "2024-05-01T09:30:00.250Z"}])");
    const std::string oversized = "{}" + std::string(262'143, ' ');
    for (const char* lock : {"", oversized.c_str(), "{\"hash\": "}) {
        SCOPED_TRACE(std::string_view(lock).substr(0, 10));
        stdfs::remove(guide_ / "password-lock.json");
        if (*lock != '\0') write_text(guide_ / "password-lock.json", lock);
        auto meta = read_guide_meta(root_.path(), "g1", fs_);
        ASSERT_TRUE(meta);
        EXPECT_TRUE(meta->lock.is_null());
        ASSERT_TRUE(meta->history.is_array());
    }
    write_text(guide_ / "password-lock.json", R"({"hash": "x"})");
    EXPECT_EQ(read_guide_meta(root_.path(), "g1", fs_)->lock.find("hash")->as_str(), "x");
    EXPECT_EQ(read_guide_meta(root_.path(), "g2", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
}

TEST_F(GuidesTest, CountsPicturesByNameAndBytesOfEveryFile) {
    write_text(guide_ / "media" / "a1.webp", "12345");
    write_text(guide_ / "media" / "B2.WEBP", "123");
    write_text(guide_ / "media" / "a1.thumb.webp", "1");
    write_text(guide_ / "media" / "B2.THUMB.webp", "1");
    write_text(guide_ / "media" / ".webp", "1");
    write_text(guide_ / "media" / "notes.png", "1");
    stdfs::create_directories(guide_ / "media" / "folder.webp");
    write_text(guide_ / "steps" / "s1.json", "1234567890");

    auto stats = guide_media_stats(root_.path(), "g1", fs_);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->pictures, 3u);
    EXPECT_EQ(stats->bytes, 2u + 5 + 3 + 1 + 1 + 1 + 1 + 10);
}

TEST_F(GuidesTest, PartsThatCannotBeListedCountZero) {
    write_text(guide_ / "media" / "a1.webp", "12345");
    fs_.fail_every(FsOp::list);
    auto stats = guide_media_stats(root_.path(), "g1", fs_);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->pictures, 0u);
    EXPECT_EQ(stats->bytes, 0u);
    fs_.clear_faults();

    fs_.fail_nth(FsOp::list, 1);  // "media" only
    EXPECT_EQ(guide_media_stats(root_.path(), "g1", fs_)->bytes, 7u);
}

TEST_F(GuidesTest, FolderSizeNeverFollowsLinks) {
    write_text(root_ / "big" / "file", std::string(10'000, 'x'));
    write_text(guide_ / "a" / "b" / "c" / "file", "123");
    stdfs::create_directory_symlink(root_ / "big", guide_ / "a" / "to-folder");
    stdfs::create_symlink(root_ / "big" / "file", guide_ / "to-file");

    // A link counts its own size: the length of the path it holds.
    const std::uint64_t links = (root_ / "big").native().size() + (root_ / "big" / "file").native().size();
    EXPECT_EQ(folder_size_bytes(guide_, fs_), 2u + 3 + links);
    EXPECT_EQ(folder_size_bytes(root_ / "missing", fs_), 0u);
}

}  // namespace
}  // namespace pavix::library
