#include "pavix/library/media/picture_import.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <string>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/media/picture.h"
#include "support/library_files.h"
#include "support/picture_files.h"
#include "support/schema_fixtures.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using namespace std::string_literals;

using testing::compact;
using testing::is_hex_id;
using testing::jpeg_of;
using testing::make_guide;
using testing::names_in;
using testing::pattern_picture;
using testing::png_of;
using testing::read_text;
using testing::solid_picture;
using testing::TempFolder;

class PictureImportTest : public ::testing::Test {
protected:
    PictureImportTest() { guide_ = make_guide(root_.path(), "g1"); }
    Path media() const { return guide_ / "media"; }

    TempFolder root_;
    Path guide_;
};

TEST_F(PictureImportTest, RefusesWhatItCannotUseInOrder) {
    const std::string small_png = png_of(solid_picture(4, 4, 1, 2, 3));
    std::string oversized = small_png;
    oversized.resize(kImportFileLimit + 1, '\0');
    struct Case {
        std::string name;
        std::string guide;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"a GIF", "g1", "GIF89a\x01\x00\x01\x00\x00\x00\x00"s,
         "This image can't be used: only PNG, JPEG and WebP images can be used"},
        {"two bytes", "g1", "\xff\xd8", "This image can't be used: only PNG, JPEG and WebP images can be used"},
        {"RIFF without WEBP", "g1", "RIFF\x10\x00\x00\x00WAVEfmt "s,
         "This image can't be used: only PNG, JPEG and WebP images can be used"},
        {"50 MB and a byte", "g1", oversized, "This image can't be used: it is larger than 50 MB"},
        {"a missing guide first", "g2", oversized, "The guide was not found. It may have been moved or deleted."},
        {"an invalid guide id first", "g 1", "GIF89a", "The guide id is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto imported = import_guide_image(root_.path(), c.guide, bytes_of(c.bytes));
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().message(), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(media()));
}

TEST_F(PictureImportTest, StoresEachFormatFittedWithin2560) {
    RgbaPicture clear = pattern_picture(1200, 800);
    for (std::size_t i = 3; i < clear.pixels.size(); i += 12) clear.pixels[i] = 0;
    auto webp = webp_encode(pattern_picture(300, 200), 90.0f);
    ASSERT_TRUE(webp);
    struct Case {
        std::string name;
        std::string bytes;
        std::uint32_t width, height;
        bool alpha;
    };
    const Case cases[] = {
        // Wider than 2560: a thin strip shows the fitting as well as a photo would.
        {"a 5120 x 24 JPEG", jpeg_of(testing::gradient_picture(5120, 24)), 2560, 12, false},
        {"a 1200 x 800 PNG with transparency", png_of(clear), 1200, 800, true},
        {"a WebP", *webp, 300, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto imported = import_guide_image(root_.path(), "g1", bytes_of(c.bytes));
        ASSERT_TRUE(imported) << imported.error().message();
        EXPECT_TRUE(is_hex_id(imported->id)) << imported->id;
        EXPECT_EQ(imported->width, c.width);
        EXPECT_EQ(imported->height, c.height);
        const std::string stored = read_text(media() / (imported->id + ".webp"));
        WebPBitstreamFeatures features{};
        ASSERT_EQ(WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size(), &features),
                  VP8_STATUS_OK);
        EXPECT_EQ(features.width, static_cast<int>(c.width));
        EXPECT_EQ(features.height, static_cast<int>(c.height));
        EXPECT_EQ(features.format, 1);  // lossy
        EXPECT_EQ(features.has_alpha != 0, c.alpha);
    }
    EXPECT_EQ(names_in(media()).size(), 3u);
}

TEST_F(PictureImportTest, AcceptsExactly50MBAndImportsTwiceAsTwoFiles) {
    // Bytes after the PNG's end are never read.
    std::string padded = png_of(pattern_picture(30, 20));
    padded.resize(kImportFileLimit, '\0');
    auto first = import_guide_image(root_.path(), "g1", bytes_of(padded));
    auto second = import_guide_image(root_.path(), "g1", bytes_of(padded));
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(names_in(media()), (std::vector<std::string>{std::min(first->id, second->id) + ".webp",
                                                           std::max(first->id, second->id) + ".webp"}));
    EXPECT_EQ(compact(*first), fmt::format(R"({{"id":"{}","width":30,"height":20}})", first->id));
}

TEST_F(PictureImportTest, AFailedWriteLeavesNoFile) {
    const std::string png = png_of(pattern_picture(30, 20));
    for (const FsOp op : {FsOp::create_folder, FsOp::create, FsOp::write, FsOp::flush, FsOp::rename}) {
        SCOPED_TRACE(static_cast<int>(op));
        FaultyFileSystem fs;
        fs.fail_nth(op, 1);
        auto imported = import_guide_image(root_.path(), "g1", bytes_of(png), fs);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().kind(), LibraryError::Kind::Storage);
        if (std::filesystem::exists(media())) {
            EXPECT_TRUE(names_in(media()).empty());
        }
    }
}

TEST_F(PictureImportTest, ConversionAlonePassesDecodingErrorsOn) {
    auto converted = convert_image_to_webp(bytes_of(testing::png_header_only(20'000, 20'000)), kMaxPicturePixels);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().message(), "This image can't be used: it is larger than 100 megapixels");
}

}  // namespace
}  // namespace pavix::library
