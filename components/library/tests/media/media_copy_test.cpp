#include "pavix/library/media/media_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/media/media_files.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::make_guide;
using testing::names_in;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

class MediaCopyTest : public ::testing::Test {
protected:
    MediaCopyTest() {
        guide_ = make_guide(root_.path(), "g1");
        for (const char* name : {"a", "b", "c"}) write_text(session_ / "media" / (std::string(name) + ".webp"), name);
    }
    Path source(const std::string& name) const { return session_ / "media" / (name + ".webp"); }
    Path media() const { return guide_ / "media"; }
    std::expected<void, LibraryError> copy(const std::vector<MediaCopyItem>& items,
                                           FileSystem& fs = default_file_system()) {
        return copy_media_into_guide(root_.path(), "g1", items, fs);
    }

    TempFolder root_;
    TempFolder session_;
    Path guide_;
};

TEST_F(MediaCopyTest, CopiesEveryPictureUnderItsNewId) {
    ASSERT_TRUE(copy({{source("a"), "n1"}, {source("b"), "n2"}}));
    EXPECT_EQ(names_in(media()), (std::vector<std::string>{"n1.webp", "n2.webp"}));
    EXPECT_EQ(read_text(media() / "n1.webp"), "a");
    EXPECT_EQ(read_text(media() / "n2.webp"), "b");
    EXPECT_TRUE(std::filesystem::exists(source("a")));  // sources stay

    TempFolder other;
    const Path empty_guide = make_guide(other.path(), "g2");
    ASSERT_TRUE(copy_media_into_guide(other.path(), "g2", {}));
    EXPECT_TRUE(std::filesystem::is_directory(empty_guide / "media"));
}

TEST_F(MediaCopyTest, AllOrNothing) {
    write_text(media() / "existing.webp", "keep");
    struct Case {
        std::string name;
        std::vector<MediaCopyItem> items;
        std::string message;
    };
    const Case cases[] = {
        {"an invalid id before anything is read",
         {{source("a"), "n1"}, {source("missing"), "n2"}, {source("b"), "n.3"}},
         "The image id is invalid."},
        {"a missing second source", {{source("a"), "n1"}, {source("missing"), "n2"}}, "The image was not found."},
        {"the same new id twice",
         {{source("a"), "n1"}, {source("b"), "n1"}},
         "Pavix could not read or write the library: File exists (os error 17)"},
        {"an id already in the guide",
         {{source("a"), "n1"}, {source("b"), "existing"}},
         "Pavix could not read or write the library: File exists (os error 17)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto copied = copy(c.items);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().message(), c.message);
        EXPECT_EQ(names_in(media()), std::vector<std::string>{"existing.webp"});
        EXPECT_EQ(read_text(media() / "existing.webp"), "keep");
    }
    auto missing_guide = copy_media_into_guide(root_.path(), "g2", std::vector<MediaCopyItem>{});
    ASSERT_FALSE(missing_guide);
    EXPECT_EQ(missing_guide.error().kind(), LibraryError::Kind::GuideNotFound);
}

TEST_F(MediaCopyTest, AFailingWriteTakesBackTheEarlierCopies) {
    for (const FsOp op : {FsOp::create, FsOp::write, FsOp::flush, FsOp::rename}) {
        SCOPED_TRACE(static_cast<int>(op));
        FaultyFileSystem fs;
        fs.fail_nth(op, 3);  // during the third picture
        auto copied = copy({{source("a"), "n1"}, {source("b"), "n2"}, {source("c"), "n3"}}, fs);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().kind(), LibraryError::Kind::Storage);
        EXPECT_TRUE(names_in(media()).empty());
    }
}

TEST_F(MediaCopyTest, AFileOver100MiBIsRefusedAndTheCopiesBeforeItTakenBack) {
    write_text(source("over"), "");
    ASSERT_EQ(::truncate(source("over").c_str(), static_cast<off_t>(kMediaFileLimit + 1)), 0);
    // The first two are copied (the list reaches the third item) and then
    // taken back when the third is refused.
    auto over = copy({{source("a"), "n1"}, {source("b"), "n2"}, {source("over"), "n3"}});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "Pavix could not read or write the library: file too large for a guide");
    EXPECT_TRUE(names_in(media()).empty());
}

}  // namespace
}  // namespace pavix::library
