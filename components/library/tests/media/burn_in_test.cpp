#include "pavix/library/media/burn_in.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/media/blur_record.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/media/webp.h"
#include "support/library_files.h"
#include "support/picture_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::is_hex_id;
using testing::make_guide;
using testing::names_in;
using testing::parse_file;
using testing::pattern_picture;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

constexpr std::string_view kRect = R"({"x": 10, "y": 20, "w": 30, "h": 40})";
const PercentRect kRectValue{10, 20, 30, 40};

class BurnInTest : public ::testing::Test {
protected:
    BurnInTest() {
        guide_ = make_guide(root_.path(), "g1");
        store_picture("orig");
    }

    void store_picture(const std::string& id) {
        auto encoded = encode_frame_webp(pattern_picture(160, 120), FrameEncoding::Lossless);
        ASSERT_TRUE(encoded);
        write_text(guide_ / "media" / (id + ".webp"), encoded->bytes);
    }
    // A step file naming `media_id` with the given redaction elements.
    void write_step(const std::string& relative, const std::string& media_id, std::string_view redactions) {
        write_text(guide_ / relative,
                   fmt::format(R"({{"id": "s", "media": {{"id": "{}", "width": 160}}, "redactions": [{}], "z": 1}})",
                               media_id, redactions));
    }
    std::string media_of(const std::string& relative) const {
        const json::Value step = parse_file(guide_ / relative);
        return std::string(step.find("media")->find("id")->as_str().value_or(""));
    }
    std::expected<std::uint64_t, LibraryError> burn(FileSystem& fs = default_file_system()) {
        return apply_redactions(root_.path(), "g1", fs);
    }
    std::vector<std::string> media_files() const { return names_in(guide_ / "media"); }

    TempFolder root_;
    Path guide_;
};

TEST_F(BurnInTest, WithoutRedactionsNothingIsWritten) {
    write_step("steps/a.json", "orig", "");
    const std::string before = read_text(guide_ / "steps/a.json");
    EXPECT_EQ(burn().value(), 0u);
    EXPECT_FALSE(std::filesystem::exists(guide_ / "blur.json"));
    EXPECT_EQ(read_text(guide_ / "steps/a.json"), before);
    EXPECT_EQ(media_files(), std::vector<std::string>{"orig.webp"});
}

TEST_F(BurnInTest, APictureSharedByTwoStepsIsBurnedOnce) {
    write_text(guide_ / "media/orig.thumb.webp", "thumbnail");
    write_step("steps/a.json", "orig", kRect);
    write_step("versions/v1/steps/a.json", "orig", std::string(kRect) + ", " + std::string(kRect));
    // Elements that are no rectangle are passed over.
    write_step("steps/b.json", "orig", R"({"x": 1, "y": 2, "w": 3}, {"x": "1", "y": 2, "w": 3, "h": 4}, 7)");

    EXPECT_EQ(burn().value(), 1u);
    const std::string burned = media_of("steps/a.json");
    EXPECT_TRUE(is_hex_id(burned)) << burned;
    EXPECT_EQ(media_of("versions/v1/steps/a.json"), burned);
    EXPECT_EQ(media_of("steps/b.json"), burned);
    EXPECT_EQ(media_files(), std::vector<std::string>{burned + ".webp"});
    EXPECT_EQ(read_text(guide_ / "blur.json"),
              blur_record_text(BlurRecord{.pending = {}, .burned = {{burned, {kRectValue}}}}));
    // Every other member of a switched step is kept.
    EXPECT_EQ(read_text(guide_ / "steps/a.json"), fmt::format(R"({{
  "id": "s",
  "media": {{
    "id": "{}",
    "width": 160
  }},
  "redactions": [
    {{
      "h": 40,
      "w": 30,
      "x": 10,
      "y": 20
    }}
  ],
  "z": 1
}})",
                                                              burned));

    auto picture = decode_image_limited(bytes_of(read_text(guide_ / "media" / (burned + ".webp"))), PictureFormat::WebP,
                                        kMaxPicturePixels);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 160u);
    EXPECT_EQ(picture->height, 120u);
}

TEST_F(BurnInTest, TheRegionIsPixelatedAndTheRestKept) {
    // A checkerboard of 4-pixel squares: pixelated (12-pixel blocks, then
    // blurred) it turns an even grey, while lossy encoding keeps it a
    // checkerboard.
    const RgbaPicture board = testing::painted_picture(160, 120, [](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t v = (x / 4 + y / 4) % 2 == 0 ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    write_text(guide_ / "media/board.webp", encode_frame_webp(board, FrameEncoding::Lossless)->bytes);
    write_step("steps/a.json", "board", R"({"x": 0, "y": 0, "w": 50, "h": 100})");
    ASSERT_EQ(burn().value(), 1u);
    auto after = decode_image_limited(bytes_of(read_text(guide_ / "media" / (media_of("steps/a.json") + ".webp"))),
                                      PictureFormat::WebP, kMaxPicturePixels);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->width, 160u);
    std::uint8_t left_low = 255, left_high = 0, right_low = 255, right_high = 0;
    for (std::uint32_t y = 0; y < 120; ++y) {
        for (std::uint32_t x = 0; x < 160; ++x) {
            const std::uint8_t red = after->pixels[(y * 160 + x) * 4];
            auto& low = x < 80 ? left_low : right_low;
            auto& high = x < 80 ? left_high : right_high;
            low = std::min(low, red);
            high = std::max(high, red);
        }
    }
    EXPECT_LT(left_high - left_low, 48);
    EXPECT_GT(right_high - right_low, 200);
}

TEST_F(BurnInTest, DifferentRectanglesOfOnePictureGoIntoOneNewPicture) {
    const std::string other = R"({"x": 60, "y": 0, "w": -5, "h": 10.5})";
    write_step("steps/a.json", "orig", kRect);
    write_step("steps/b.json", "orig", other + ", " + std::string(kRect));
    store_picture("second");
    write_step("steps/c.json", "second", other);
    EXPECT_EQ(burn().value(), 2u);
    const std::string first = media_of("steps/a.json");
    EXPECT_EQ(media_of("steps/b.json"), first);
    const std::string second = media_of("steps/c.json");
    EXPECT_NE(first, second);
    EXPECT_EQ(read_blur_record(guide_),
              (BlurRecord{.pending = {},
                          .burned = {{first, {kRectValue, {60, 0, -5, 10.5}}}, {second, {{60, 0, -5, 10.5}}}}}));
    EXPECT_EQ(media_files(),
              (std::vector<std::string>{std::min(first, second) + ".webp", std::max(first, second) + ".webp"}));
}

TEST_F(BurnInTest, ASecondCallBurnsOnlyWhatIsNew) {
    write_step("steps/a.json", "orig", kRect);
    write_step("steps/b.json", "orig", kRect);
    ASSERT_EQ(burn().value(), 1u);
    const std::string first = media_of("steps/a.json");
    const std::string record = read_text(guide_ / "blur.json");
    const std::string step = read_text(guide_ / "steps/a.json");

    EXPECT_EQ(burn().value(), 0u);
    EXPECT_EQ(read_text(guide_ / "blur.json"), record);
    EXPECT_EQ(read_text(guide_ / "steps/a.json"), step);
    EXPECT_EQ(media_files(), std::vector<std::string>{first + ".webp"});

    // A rectangle that differs in the last digit is new; the one burned
    // before is not burned again.
    const PercentRect nudged{10.000000000000002, 20, 30, 40};
    write_step("steps/b.json", first, std::string(kRect) + R"(, {"x": 10.000000000000002, "y": 20, "w": 30, "h": 40})");
    EXPECT_EQ(burn().value(), 1u);
    const std::string second = media_of("steps/a.json");
    EXPECT_NE(second, first);
    EXPECT_EQ(media_of("steps/b.json"), second);
    EXPECT_EQ(read_blur_record(guide_), (BlurRecord{.pending = {}, .burned = {{second, {kRectValue, nudged}}}}));
    EXPECT_EQ(media_files(), std::vector<std::string>{second + ".webp"});
}

TEST_F(BurnInTest, AnUndeletableOriginalIsLeftForTheNextCall) {
    write_text(guide_ / "media/orig.thumb.webp", "thumbnail");
    write_step("steps/a.json", "orig", kRect);
    FaultyFileSystem fs;
    fs.fail_nth(FsOp::remove, 2);  // the thumbnail, held open by another program
    auto first = burn(fs);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().kind(), LibraryError::Kind::OriginalsLeft);
    EXPECT_EQ(first.error().message(), "The blur is burned in, but 1 original screenshots couldn't be deleted yet.");
    const std::string burned = media_of("steps/a.json");
    EXPECT_EQ(read_blur_record(guide_),
              (BlurRecord{.pending = {{"orig", burned}}, .burned = {{burned, {kRectValue}}}}));
    EXPECT_EQ(media_files(), (std::vector<std::string>{burned + ".webp", "orig.thumb.webp"}));

    EXPECT_EQ(burn().value(), 0u);
    EXPECT_EQ(read_blur_record(guide_), (BlurRecord{.pending = {}, .burned = {{burned, {kRectValue}}}}));
    EXPECT_EQ(media_files(), std::vector<std::string>{burned + ".webp"});
}

TEST_F(BurnInTest, NamesEveryOriginalToTheCallerBeforeDeletingIt) {
    write_text(guide_ / "media/orig.thumb.webp", "thumbnail");
    write_step("steps/a.json", "orig", kRect);
    std::vector<std::pair<std::string, bool>> seen;  // the file's name, and whether it was still there
    const BeforeOriginalDeleted note = [&](const Path& file) {
        seen.emplace_back(file.filename().string(), std::filesystem::exists(file));
    };
    FaultyFileSystem fs;
    fs.fail_nth(FsOp::remove, 2);
    ASSERT_FALSE(apply_redactions(root_.path(), "g1", fs, note));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"orig.webp", true}, {"orig.thumb.webp", true}}));

    // The next call finishes the original left pending, and names it again.
    seen.clear();
    EXPECT_EQ(apply_redactions(root_.path(), "g1", default_file_system(), note).value(), 0u);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"orig.webp", false}, {"orig.thumb.webp", true}}));
}

TEST_F(BurnInTest, EveryInterruptionIsFinishedByTheNextCall) {
    // Each round fails the nth file-system call of a burn-in of a fresh
    // guide, then burns again without faults.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(::testing::Message() << "failing call " << step);
        ASSERT_LT(step, 200);
        TempFolder root;
        const Path guide = make_guide(root.path(), "g1");
        write_text(guide / "media/orig.webp", read_text(guide_ / "media/orig.webp"));
        write_text(guide / "media/orig.thumb.webp", "thumbnail");
        const std::string step_text = fmt::format(R"({{"media": {{"id": "orig"}}, "redactions": [{}]}})", kRect);
        write_text(guide / "steps/a.json", step_text);
        write_text(guide / "versions/v1/steps/a.json", step_text);

        FaultyFileSystem fs;
        fs.fail_nth(FsOp::any, step);
        auto interrupted = apply_redactions(root.path(), "g1", fs);
        if (interrupted) {
            EXPECT_EQ(*interrupted, 1u);  // every earlier call has failed once
            break;
        }
        auto resumed = apply_redactions(root.path(), "g1");
        ASSERT_TRUE(resumed) << interrupted.error().message() << " / " << resumed.error().message();
        EXPECT_LE(*resumed, 1u);

        const std::string burned =
            std::string(parse_file(guide / "steps/a.json").find("media")->find("id")->as_str().value_or(""));
        EXPECT_TRUE(is_hex_id(burned)) << burned;
        EXPECT_EQ(parse_file(guide / "versions/v1/steps/a.json"), parse_file(guide / "steps/a.json"));
        EXPECT_EQ(read_text(guide / "blur.json"),
                  blur_record_text(BlurRecord{.pending = {}, .burned = {{burned, {kRectValue}}}}));
        const auto files = names_in(guide / "media");
        EXPECT_TRUE(std::find(files.begin(), files.end(), burned + ".webp") != files.end());
        for (const std::string& file : files) {
            EXPECT_TRUE(file.ends_with(".webp") && !file.ends_with(".tmp") && !file.starts_with("orig")) << file;
        }
    }
}

TEST_F(BurnInTest, VersionsWithoutStepsAndStrayFoldersAreSkipped) {
    std::filesystem::create_directories(guide_ / "versions/v1");
    std::filesystem::create_directories(guide_ / "steps/folder.json");
    write_step("versions/v2/steps/a.json", "orig", kRect);
    EXPECT_EQ(burn().value(), 1u);
    EXPECT_NE(media_of("versions/v2/steps/a.json"), "orig");
}

TEST_F(BurnInTest, FailuresBeforeAnythingIsRecordedChangeNothing) {
    write_step("steps/a.json", "orig", kRect);
    const std::string step = read_text(guide_ / "steps/a.json");
    struct Case {
        std::string name;
        std::string file;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"a damaged step file is named", "versions/v1/steps/bad.json", "{\"media\": ",
         "A file in the library is damaged: versions/v1/steps/bad.json: EOF while parsing a value at line 1 column 10"},
        {"a missing picture", "steps/b.json",
         fmt::format(R"({{"media": {{"id": "gone"}}, "redactions": [{}]}})", kRect), "The image was not found."},
        {"an invalid picture id", "steps/b.json",
         fmt::format(R"({{"media": {{"id": "../orig"}}, "redactions": [{}]}})", kRect), "The image id is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(guide_ / c.file, c.text);
        auto burned = burn();
        ASSERT_FALSE(burned);
        EXPECT_EQ(burned.error().message(), c.message);
        EXPECT_EQ(read_text(guide_ / "steps/a.json"), step);
        EXPECT_FALSE(std::filesystem::exists(guide_ / "blur.json"));
        std::filesystem::remove(guide_ / c.file);
    }
    auto missing = apply_redactions(root_.path(), "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), LibraryError::Kind::GuideNotFound);
}

TEST_F(BurnInTest, ADamagedRecordCountsAsEmptyAndIsReplaced) {
    write_text(guide_ / "blur.json", "{ not json");
    write_step("steps/a.json", "orig", kRect);
    EXPECT_EQ(burn().value(), 1u);
    EXPECT_EQ(read_blur_record(guide_),
              (BlurRecord{.pending = {}, .burned = {{media_of("steps/a.json"), {kRectValue}}}}));
}

}  // namespace
}  // namespace pavix::library
