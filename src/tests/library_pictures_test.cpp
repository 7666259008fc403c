// The picture commands: pictures and lazily made thumbnails as data URLs,
// and imported picture files with their size limit and formats.

#include <gtest/gtest.h>

#include "library/pictures.h"
#include "library_fixture.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/webp.h"
#include "support/picture_files.h"

namespace pavix::app {
namespace {

using testing::LibraryTest;
namespace stdfs = std::filesystem;

class LibraryPicturesTest : public LibraryTest {
protected:
    LibraryPicturesTest() { add_guide("g1"); }

    framework::Answer load(std::string_view media_id, bool thumbnail, std::string_view guide_id = "g1") {
        return call("library_load_image", json::Object{{"libraryId", "lib1"},
                                                       {"guideId", std::string(guide_id)},
                                                       {"mediaId", std::string(media_id)},
                                                       {"thumbnail", thumbnail}});
    }
    framework::Answer import(std::string bytes, std::string_view guide_id = "g1") {
        return call_raw("library_import_image", std::move(bytes),
                        {{"x-library", "lib1"}, {"x-guide", std::string(guide_id)}});
    }
    // A picture stored as media id `id`.
    std::string store_picture(std::string_view id, std::uint32_t width, std::uint32_t height) {
        auto encoded = library::encode_frame_webp(library::testing::gradient_picture(width, height),
                                                  library::FrameEncoding::Lossy);
        EXPECT_TRUE(encoded);
        library::testing::write_text(media() / (std::string(id) + ".webp"), encoded->bytes);
        return encoded->bytes;
    }
    [[nodiscard]] stdfs::path media() const { return guide_folder("g1") / "media"; }
    [[nodiscard]] static std::string url_reply(std::string_view bytes) { return "\"" + webp_data_url(bytes) + "\""; }
    [[nodiscard]] static library::RgbaPicture webp_picture(const std::string& bytes) {
        auto decoded = library::decode_image_limited(library::bytes_of(bytes), library::PictureFormat::WebP,
                                                     library::kMaxPicturePixels);
        EXPECT_TRUE(decoded) << decoded.error().message();
        return decoded ? std::move(*decoded) : library::RgbaPicture{};
    }
    static void expect_unusable(const framework::Answer& answer, std::string_view reason) {
        expect_error(answer, "unsupportedImage", "This image can't be used: " + std::string(reason));
    }
};

TEST(WebpDataUrl, IsStandardPaddedBase64) {
    EXPECT_EQ(webp_data_url(""), "data:image/webp;base64,");
    EXPECT_EQ(webp_data_url("hello"), "data:image/webp;base64,aGVsbG8=");
    EXPECT_EQ(webp_data_url("\xfb\xff\xbf"), "data:image/webp;base64,+/+/");
}

TEST_F(LibraryPicturesTest, APictureIsAnsweredAsStored) {
    const std::string picture = store_picture("m1", 64, 48);
    expect_value(load("m1", false), url_reply(picture));
    EXPECT_EQ(library::testing::names_in(media()), std::vector<std::string>{"m1.webp"});
}

TEST_F(LibraryPicturesTest, AThumbnailIsMadeOnceWithin480AndThenReused) {
    store_picture("m1", 900, 600);
    store_picture("small", 300, 200);
    const framework::Answer first = load("m1", true);
    const std::string thumbnail = read_file(media() / "m1.thumb.webp");
    expect_value(first, url_reply(thumbnail));
    const library::RgbaPicture fitted = webp_picture(thumbnail);
    EXPECT_EQ(fitted.width, 480u);
    EXPECT_EQ(fitted.height, 320u);
    EXPECT_EQ(webp_picture(read_file(media() / "m1.webp")).width, 900u);  // the picture itself stays

    // The stored thumbnail is answered as it is, even when damaged.
    library::testing::write_text(media() / "m1.thumb.webp", "RIFF damaged");
    expect_value(load("m1", true), url_reply("RIFF damaged"));

    ASSERT_EQ(load("small", true).kind, framework::Answer::Kind::value);
    EXPECT_EQ(webp_picture(read_file(media() / "small.thumb.webp")).width, 300u);
}

TEST_F(LibraryPicturesTest, LoadingChecksTheMediaIdFirst) {
    expect_error(load("a.b", true, "nope"), "invalidId", "The image id is invalid.");
    expect_error(load("m9", true, "nope"), "guideNotFound",
                 "The guide was not found. It may have been moved or deleted.");
    expect_error(load("m9", false), "imageNotFound", "The image was not found.");
    expect_error(load("m9", true), "imageNotFound", "The image was not found.");
    library::testing::write_text(media() / "png.webp",
                                 library::testing::png_of(library::testing::gradient_picture(8, 8)));
    const framework::Answer not_webp = load("png", true);
    EXPECT_TRUE(not_webp.body.starts_with(
        R"({"code":"unsupportedImage","message":"This image can't be used: the image is damaged ()"))
        << not_webp.body;
}

// A guide another PC binned keeps its pictures in its Bin entry: they are
// read from there only for the guide the entry holds, and no thumbnail is
// made in the Bin.
TEST_F(LibraryPicturesTest, APictureOfABinnedGuideIsReadFromItsBinEntry) {
    const std::string picture = store_picture("m1", 64, 48);
    const auto binned = call("library_trash_guide", R"({"libraryId":"lib1","guideId":"g1"})");
    const auto entry = json::parse_json_value(binned.body);
    ASSERT_TRUE(entry && entry->is_object()) << binned.body;
    const std::string trash_id((*entry)["trashId"].as_str().value_or(""));
    const auto from_bin = [&](std::string_view guide_id, std::string_view trash, std::string_view media_id,
                              bool thumbnail) {
        return call("library_load_image", json::Object{{"libraryId", "lib1"},
                                                       {"guideId", std::string(guide_id)},
                                                       {"mediaId", std::string(media_id)},
                                                       {"thumbnail", thumbnail},
                                                       {"trashId", std::string(trash)}});
    };
    expect_value(from_bin("g1", trash_id, "m1", false), url_reply(picture));
    expect_error(load("m1", false), "guideNotFound", "The guide was not found. It may have been moved or deleted.");
    expect_error(from_bin("g1", trash_id, "m1", true), "imageNotFound", "The image was not found.");
    expect_error(from_bin("g1", trash_id, "m9", false), "imageNotFound", "The image was not found.");
    expect_error(from_bin("g2", trash_id, "m1", false), "trashNotFound", "That guide is no longer in the bin.");
    expect_error(from_bin("g1", "gone-1", "m1", false), "trashNotFound", "That guide is no longer in the bin.");
    expect_error(from_bin("g1", "../g1", "m1", false), "invalidId", "The bin entry id is invalid.");
    // A link in the Bin is no entry of it.
    stdfs::create_directory_symlink(library_folder() / ".trash" / trash_id, library_folder() / ".trash" / "linked-1");
    expect_error(from_bin("g1", "linked-1", "m1", false), "trashNotFound", "That guide is no longer in the bin.");
    expect_error(from_bin("g1", trash_id, "../m1", false), "invalidId", "The image id is invalid.");
    EXPECT_EQ(library::testing::names_in(library_folder() / ".trash" / trash_id / "media"),
              std::vector<std::string>{"m1.webp"});
}

TEST_F(LibraryPicturesTest, ALargePngIsStoredFittedWithin2560) {
    const framework::Answer answer =
        import(library::testing::png_of(library::testing::solid_picture(5120, 6, 40, 90, 160)));
    const auto reply = json::parse_json_value(answer.body);
    ASSERT_TRUE(reply && reply->is_object()) << answer.body;
    const std::string id(*(*reply)["id"].as_str());
    EXPECT_TRUE(library::testing::is_hex_id(id)) << id;
    expect_value(answer, R"({"id":")" + id + R"(","width":2560,"height":3})");
    const library::RgbaPicture stored = webp_picture(read_file(media() / (id + ".webp")));
    EXPECT_EQ(stored.width, 2560u);
    EXPECT_EQ(stored.height, 3u);
}

TEST_F(LibraryPicturesTest, CmykAndYcckJpegsAreImportedInTheirColours) {
    using library::testing::InkJpeg;
    const auto& samples = library::testing::ink_samples();
    for (InkJpeg kind : {InkJpeg::adobe_cmyk, InkJpeg::adobe_ycck}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const framework::Answer answer =
            import(library::testing::ink_jpeg_of(library::testing::inks_of(samples), kind));
        const auto reply = json::parse_json_value(answer.body);
        ASSERT_TRUE(reply && reply->is_object()) << answer.body;
        const std::string id((*reply)["id"].as_str().value_or(""));
        expect_value(answer, R"({"id":")" + id + R"(","width":80,"height":16})");
        const library::RgbaPicture stored = webp_picture(read_file(media() / (id + ".webp")));
        ASSERT_EQ(stored.width, 80u);
        for (std::size_t block = 0; block < samples.size(); ++block) {
            SCOPED_TRACE(block);
            const std::uint8_t* pixel = &stored.pixels[(8 * stored.width + block * 16 + 8) * 4];
            // Stored as lossy WebP: a little further from the colour than the JPEG itself.
            for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(pixel[channel], samples[block].rgb[channel], 8);
        }
    }
}

TEST_F(LibraryPicturesTest, ImportsRefuseWhatIsNoPictureOrTooLarge) {
    const std::string gif = "GIF89a";
    std::string largest(52'428'800, '\0');
    largest.replace(0, gif.size(), gif);
    expect_unusable(import(largest), "only PNG, JPEG and WebP images can be used");  // not refused for its size
    largest.push_back('\0');
    expect_unusable(import(std::move(largest)), "it is larger than 50 MB");
    expect_unusable(import(gif + std::string(100, '\0')), "only PNG, JPEG and WebP images can be used");
    expect_unusable(import(""), "only PNG, JPEG and WebP images can be used");
    EXPECT_FALSE(stdfs::exists(media()));
}

TEST_F(LibraryPicturesTest, AnImportNeedsARawBodyAndBothHeaders) {
    const std::string jpeg = library::testing::jpeg_of(library::testing::gradient_picture(16, 8));
    expect_error(call("library_import_image", R"({"libraryId":"lib1","guideId":"g1"})"), "invalidRequest",
                 "The image arrived in the wrong form.");
    expect_error(call_raw("library_import_image", jpeg, {{"x-library", "lib1"}}), "invalidRequest",
                 "The image has no guide.");
    expect_error(call_raw("library_import_image", jpeg, {{"x-guide", "g1"}}), "invalidRequest",
                 "The image has no guide.");
    expect_error(call_raw("library_import_image", jpeg, {{"x-library", "lib1"}, {"x-guide", "g\x01"}}),
                 "invalidRequest", "The image has no guide.");
    for (const std::string id : {"..", "../g1", "a/b", "a\\b", ""}) {
        SCOPED_TRACE(id);
        expect_error(import(jpeg, id), "invalidId", "The guide id is invalid.");
    }
    EXPECT_FALSE(stdfs::exists(media()));

    // Another PC editing the guide does not keep a new picture out.
    write_lock("g1", foreign_lock());
    const framework::Answer stored = import(jpeg);
    ASSERT_EQ(library::testing::names_in(media()).size(), 1u);
    expect_value(stored, R"({"id":")" + library::testing::names_in(media()).front().substr(0, 32) +
                             R"(","width":16,"height":8})");
}

}  // namespace
}  // namespace pavix::app
