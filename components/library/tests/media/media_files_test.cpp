#include "pavix/library/media/media_files.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pavix/library/media/picture.h"
#include "pavix/library/media/webp.h"
#include "support/hooked_file_system.h"
#include "support/library_files.h"
#include "support/picture_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::make_guide;
using testing::names_in;
using testing::pattern_picture;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// A file of the given size that takes no room on the disk.
void make_sparse_file(const Path& path, std::uint64_t size) {
    std::filesystem::create_directories(path.parent_path());
    write_text(path, "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

RgbaPicture decoded(const std::string& bytes) {
    auto picture = decode_image_limited(bytes_of(bytes), PictureFormat::WebP, kMaxPicturePixels);
    EXPECT_TRUE(picture) << picture.error().message();
    return picture ? std::move(*picture) : RgbaPicture{};
}

class MediaFilesTest : public ::testing::Test {
protected:
    MediaFilesTest() { guide_ = make_guide(root_.path(), "g1"); }

    // Stores a lossless picture of the given size as media id `id`.
    std::string store_picture(const std::string& id, std::uint32_t width, std::uint32_t height) {
        auto encoded = encode_frame_webp(pattern_picture(width, height), FrameEncoding::Lossless);
        EXPECT_TRUE(encoded);
        write_text(media() / (id + ".webp"), encoded->bytes);
        return encoded->bytes;
    }
    Path media() const { return guide_ / "media"; }

    TempFolder root_;
    Path guide_;
};

TEST_F(MediaFilesTest, MediaIdsAreCheckedBeforeTheGuide) {
    struct Case {
        std::string guide;
        std::string media;
        std::optional<LibraryError::Kind> error;
    };
    const std::string longest(128, 'a');
    const Case cases[] = {
        {"missing", std::string(129, 'a'), LibraryError::Kind::InvalidId},
        {"missing", "", LibraryError::Kind::InvalidId},
        {"missing", "a.b", LibraryError::Kind::InvalidId},
        {"missing", "a\\b", LibraryError::Kind::InvalidId},
        {"missing", "../x", LibraryError::Kind::InvalidId},
        {"missing", "ok", LibraryError::Kind::GuideNotFound},
        {"../g1", "ok", LibraryError::Kind::InvalidId},
        {"g1", longest, std::nullopt},
        {"g1", "A-z_09", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guide + " / " + c.media);
        for (const MediaVariant variant : {MediaVariant::Picture, MediaVariant::Thumbnail}) {
            auto path = media_file_path(root_.path(), c.guide, c.media, variant);
            if (c.error) {
                ASSERT_FALSE(path);
                EXPECT_EQ(path.error().kind(), *c.error);
                if (*c.error == LibraryError::Kind::InvalidId && c.guide == "missing") {
                    EXPECT_EQ(path.error().message(), "The image id is invalid.");
                }
            } else {
                ASSERT_TRUE(path) << path.error().message();
                EXPECT_EQ(*path, media() / (c.media + (variant == MediaVariant::Thumbnail ? ".thumb.webp" : ".webp")));
            }
        }
    }
}

TEST_F(MediaFilesTest, ReadsUpToTheLimitAndRefusesOneByteMore) {
    // The limit itself, through a smaller one: exactly the limit is read.
    constexpr std::uint64_t kSmallLimit = 1'000;
    make_sparse_file(media() / "exact.webp", kSmallLimit);
    make_sparse_file(media() / "over.webp", kSmallLimit + 1);
    auto exact = read_media_file(media() / "exact.webp", default_file_system(), kSmallLimit);
    ASSERT_TRUE(exact) << exact.error().message();
    EXPECT_EQ(exact->size(), kSmallLimit);
    // One byte more is refused from the file's size, before anything is read:
    // at the real limit of 100 MiB too.
    make_sparse_file(media() / "over-100MiB.webp", 104'857'601);
    for (auto over : {read_media_file(media() / "over.webp", default_file_system(), kSmallLimit),
                      read_media_file(media() / "over-100MiB.webp")}) {
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().kind(), LibraryError::Kind::Storage);
        EXPECT_EQ(over.error().message(), "Pavix could not read or write the library: file too large for a guide");
    }
    auto missing = read_media_file(media() / "missing.webp");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "The image was not found.");
}

TEST_F(MediaFilesTest, ThumbnailsAreFittedWithin480AndStoredOnce) {
    struct Case {
        std::uint32_t width, height, thumb_width, thumb_height;
    };
    const Case cases[] = {{400, 300, 400, 300}, {1500, 500, 480, 160}, {1000, 3, 480, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const std::string id = fmt::format("p{}x{}", c.width, c.height);
        const std::string picture = store_picture(id, c.width, c.height);

        auto first = load_guide_image(root_.path(), "g1", id, MediaVariant::Thumbnail);
        ASSERT_TRUE(first) << first.error().message();
        const RgbaPicture thumbnail = decoded(*first);
        EXPECT_EQ(thumbnail.width, c.thumb_width);
        EXPECT_EQ(thumbnail.height, c.thumb_height);
        EXPECT_EQ(read_text(media() / (id + ".thumb.webp")), *first);

        // A stored thumbnail is answered as it is, never made again.
        write_text(media() / (id + ".thumb.webp"), "stored thumbnail");
        EXPECT_EQ(load_guide_image(root_.path(), "g1", id, MediaVariant::Thumbnail).value(), "stored thumbnail");
        EXPECT_EQ(load_guide_image(root_.path(), "g1", id, MediaVariant::Picture).value(), picture);
    }
}

TEST_F(MediaFilesTest, AThumbnailOutlivesItsPictureButNotTheOtherWayRound) {
    store_picture("p", 600, 6);
    ASSERT_TRUE(load_guide_image(root_.path(), "g1", "p", MediaVariant::Thumbnail));
    std::filesystem::remove(media() / "p.webp");
    EXPECT_TRUE(load_guide_image(root_.path(), "g1", "p", MediaVariant::Thumbnail));
    auto picture = load_guide_image(root_.path(), "g1", "p", MediaVariant::Picture);
    ASSERT_FALSE(picture);
    EXPECT_EQ(picture.error().message(), "The image was not found.");

    auto none = load_guide_image(root_.path(), "g1", "never", MediaVariant::Thumbnail);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "The image was not found.");
    EXPECT_FALSE(std::filesystem::exists(media() / "never.thumb.webp"));
}

TEST_F(MediaFilesTest, APictureThatIsNotWebpHasNoThumbnail) {
    write_text(media() / "png.webp", testing::png_of(pattern_picture(20, 20)));
    auto thumbnail = load_guide_image(root_.path(), "g1", "png", MediaVariant::Thumbnail);
    ASSERT_FALSE(thumbnail);
    EXPECT_EQ(thumbnail.error().kind(), LibraryError::Kind::UnsupportedImage);
    EXPECT_TRUE(thumbnail.error().text().starts_with("the image is damaged (")) << thumbnail.error().text();
    EXPECT_EQ(names_in(media()), std::vector<std::string>{"png.webp"});
}

TEST_F(MediaFilesTest, TheLoserOfARaceForAThumbnailStillAnswersIt) {
    store_picture("p", 900, 7);
    // Another process (another PC on a shared library) stores the thumbnail
    // just before this one renames its own into place.
    testing::HookedFileSystem fs;
    fs.before_rename_no_replace = [&](const Path& target) {
        if (target.filename() != "p.thumb.webp") return false;
        write_text(target, "the other's thumbnail");
        return true;
    };
    auto mine = load_guide_image(root_.path(), "g1", "p", MediaVariant::Thumbnail, fs);
    ASSERT_TRUE(mine) << mine.error().message();
    EXPECT_EQ(decoded(*mine).width, 480u);
    EXPECT_EQ(read_text(media() / "p.thumb.webp"), "the other's thumbnail");
    EXPECT_EQ(names_in(media()), (std::vector<std::string>{"p.thumb.webp", "p.webp"}));  // no temporary files left
}

TEST_F(MediaFilesTest, ThumbnailsAreMadeOneAtATime) {
    store_picture("p", 900, 7);
    // A second request misses the thumbnail while the first is making it. It
    // waits for the first instead of decoding the picture as well, and then
    // answers the thumbnail the first stored.
    testing::HookedFileSystem fs;
    std::mutex mutex;
    std::condition_variable changed;
    bool second_started = false;
    bool second_missed = false;
    int picture_reads = 0;
    std::optional<std::expected<std::string, LibraryError>> second;
    std::thread second_request;
    fs.before_metadata = [&](const Path& file) {
        std::scoped_lock lock(mutex);
        if (second_started && file.filename() == "p.thumb.webp") {
            second_missed = true;
            changed.notify_all();
        }
        return false;
    };
    fs.before_read_file = [&](const Path& file) {
        std::scoped_lock lock(mutex);
        if (file.filename() == "p.webp") ++picture_reads;
        return false;
    };
    fs.before_create_new = [&](const Path& file) {
        if (!file.filename().native().starts_with("p.thumb.webp")) return false;
        std::unique_lock lock(mutex);
        second_started = true;
        second_request =
            std::thread([&] { second = load_guide_image(root_.path(), "g1", "p", MediaVariant::Thumbnail, fs); });
        changed.wait(lock, [&] { return second_missed; });
        return true;
    };
    auto first = load_guide_image(root_.path(), "g1", "p", MediaVariant::Thumbnail, fs);
    second_request.join();
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second.has_value() && second->has_value());
    EXPECT_EQ(**second, *first);
    EXPECT_EQ(picture_reads, 1);
}

TEST_F(MediaFilesTest, TwoThreadsAskingForOneThumbnailBothGetIt) {
    store_picture("p", 1200, 8);
    std::expected<std::string, LibraryError> answers[2] = {std::string(), std::string()};
    std::thread other([&] { answers[0] = load_guide_image(root_.path(), "g1", "p", MediaVariant::Thumbnail); });
    answers[1] = load_guide_image(root_.path(), "g1", "p", MediaVariant::Thumbnail);
    other.join();
    ASSERT_TRUE(answers[0]) << answers[0].error().message();
    ASSERT_TRUE(answers[1]) << answers[1].error().message();
    EXPECT_EQ(*answers[0], *answers[1]);
    EXPECT_EQ(read_text(media() / "p.thumb.webp"), *answers[0]);
    EXPECT_EQ(names_in(media()), (std::vector<std::string>{"p.thumb.webp", "p.webp"}));
}

}  // namespace
}  // namespace pavix::library
