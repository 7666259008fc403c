#include "pavix/library/package/export.h"

#include <gtest/gtest.h>

#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/media/picture.h"
#include "pavix/library/schema/step_document.h"
#include "support/library_files.h"
#include "support/package_fixtures.h"

namespace pavix::library {
namespace {

using testing::package_guide;
using testing::package_step;
using testing::parse;
using testing::TempFolder;
using testing::write_library_guide;
using testing::write_text;
namespace stdfs = std::filesystem;

constexpr std::string_view kBlurred = R"({"redactions": [{"x": 10, "y": 10, "w": 50, "h": 50, "source": "manual"}]})";

std::vector<std::string> names_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.first);
    return names;
}

// What zipinfo says of each entry: "<method> <date.time> <name>".
std::vector<std::string> zipinfo_lines(const Path& file) {
    std::vector<std::string> lines;
    for (const auto& entry : testing::zipinfo_entries(file))
        lines.push_back(entry.method + " " + entry.date_time + " " + entry.name);
    return lines;
}

using testing::is_hex_id;

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(out_);
        write_library_guide(
            root_.path(), package_guide("g1", R"({"recordingSessionId": "0123456789abcdef0123456789abcdef"})"),
            {package_step("s1", "a0", "p2"), package_step("s2", "a1", "p1", kBlurred), package_step("s3", "a2", "p2")},
            {{"p1", p1_}, {"p2", p2_}, {"p2.thumb", "thumbnail"}});
    }

    std::expected<void, LibraryError> export_to(const Path& destination, bool include_originals = false,
                                                FileSystem& fs = default_file_system()) {
        return export_guide_package(root_.path(), "g1", destination, include_originals, fs);
    }

    static StepV1 step_of(const std::string& bytes) {
        auto step = parse_step_document(parse(bytes));
        EXPECT_TRUE(step) << step.error();
        return step ? *step : StepV1{};
    }

    TempFolder root_;
    TempFolder exports_;
    Path out_ = exports_ / "out";
    Path package_ = out_ / "Guide.zuvpavix";
    std::string p1_ = testing::webp_picture();
    std::string p2_ = testing::webp_picture(32, 16);
};

TEST_F(ExportTest, WritesTheEntriesInTheirOrderWithTheirMethodsAndDate) {
    ASSERT_TRUE(export_to(package_));
    const auto entries = testing::package_entries(package_);
    ASSERT_EQ(entries.size(), 7u);
    const std::string pixelated_id = entries[6].first.substr(12, 32);
    EXPECT_TRUE(is_hex_id(pixelated_id)) << entries[6].first;
    EXPECT_EQ(names_of(entries),
              (std::vector<std::string>{"zuvpavix.json", "guide/guide.json", "guide/steps/s1.json",
                                        "guide/steps/s2.json", "guide/steps/s3.json", "guide/media/p2.webp",
                                        "guide/media/" + pixelated_id + ".webp"}));
    EXPECT_EQ(zipinfo_lines(package_),
              (std::vector<std::string>{
                  "defN 19800101.000000 zuvpavix.json", "defN 19800101.000000 guide/guide.json",
                  "defN 19800101.000000 guide/steps/s1.json", "defN 19800101.000000 guide/steps/s2.json",
                  "defN 19800101.000000 guide/steps/s3.json", "stor 19800101.000000 guide/media/p2.webp",
                  "stor 19800101.000000 guide/media/" + pixelated_id + ".webp"}));

    const std::string& manifest = entries[0].second;
    EXPECT_TRUE(manifest.starts_with("{\n  \"formatVersion\": 1,\n  \"kind\": \"guide\",\n  \"exportedAt\": \""))
        << manifest;
    EXPECT_TRUE(manifest.ends_with("\",\n  \"appVersion\": \"1.0.2\"\n}")) << manifest;
    EXPECT_EQ(parse(manifest)["exportedAt"].as_str()->size(), 24u);

    // The shared picture once and byte for byte; the blurred one only pixelated.
    EXPECT_EQ(entries[5].second, p2_);
    const StepV1 blurred = step_of(entries[3].second);
    ASSERT_TRUE(blurred.media);
    EXPECT_EQ(blurred.media->id, pixelated_id);
    EXPECT_EQ(blurred.media->width, json::Number(64));
    EXPECT_EQ(blurred.media->height, json::Number(48));
    EXPECT_TRUE(blurred.redactions.empty());
    const auto original = decode_image_limited(bytes_of(p1_), PictureFormat::WebP, kMaxPicturePixels);
    const auto pixelated = decode_image_limited(bytes_of(entries[6].second), PictureFormat::WebP, kMaxPicturePixels);
    ASSERT_TRUE(original && pixelated);
    EXPECT_EQ(pixelated->width, 64u);
    EXPECT_NE(pixelated->pixels, original->pixels);
    EXPECT_EQ(step_of(entries[2].second).media->id, "p2");
    EXPECT_EQ(testing::names_in(out_), std::vector<std::string>{"Guide.zuvpavix"});
}

TEST_F(ExportTest, WithTheOriginalsEveryPictureTravelsAsStored) {
    ASSERT_TRUE(export_to(package_, true));
    const auto entries = testing::package_entries(package_);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[5], (std::pair<std::string, std::string>{"guide/media/p1.webp", p1_}));
    EXPECT_EQ(entries[6], (std::pair<std::string, std::string>{"guide/media/p2.webp", p2_}));
    const StepV1 blurred = step_of(entries[3].second);
    EXPECT_EQ(blurred.media->id, "p1");
    EXPECT_EQ(blurred.redactions.size(), 1u);
}

TEST_F(ExportTest, TheGuideLosesItsRecordingSessionOnlyInThePackage) {
    write_library_guide(root_.path(), package_guide("g2", R"({"recordingSessionId": "abc"})"), {});
    ASSERT_TRUE(export_guide_package(root_.path(), "g2", package_, false));
    const auto entries = testing::package_entries(package_);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"zuvpavix.json", "guide/guide.json"}));
    const auto guide = parse(entries[1].second);
    EXPECT_EQ(guide.find("recordingSessionId"), nullptr);
    EXPECT_EQ(guide["title"].as_str(), "Install the printer");
    EXPECT_EQ(testing::parse_file(root_ / "guides" / "g2" / "guide.json")["recordingSessionId"].as_str(), "abc");
}

TEST_F(ExportTest, HiddenTypedValuesStayBehind) {
    constexpr std::string_view kTyped = R"({
        "actionText": "Type hunter2 in Password", "altText": "The field shows hunter2",
        "textParts": {"verb": "Type", "target": "Password", "kind": "field", "value": "hunter2"},
        "translations": {"de": {"actionText": "Tippe hunter2 ein", "altText": "Zeigt hunter2"}, "fr": {"notes": null}}})";
    write_library_guide(root_.path(), package_guide("g2"),
                        {package_step("hidden", "a0", "",
                                      testing::pretty(testing::with_members(parse(kTyped), R"({"showValue": false})"))),
                         package_step("shown", "a1", "", kTyped)});
    ASSERT_TRUE(export_guide_package(root_.path(), "g2", package_, false));
    const auto entries = testing::package_entries(package_);
    ASSERT_EQ(entries.size(), 4u);
    const StepV1 hidden = step_of(entries[2].second);
    EXPECT_EQ(hidden.action_text, "Type \u2026 in Password");
    EXPECT_EQ(hidden.alt_text, "The field shows \u2026");
    EXPECT_EQ(hidden.text_parts.value, std::nullopt);
    EXPECT_EQ((*hidden.translations)["de"]["actionText"].as_str(), "Tippe \u2026 ein");
    EXPECT_EQ((*hidden.translations)["de"]["altText"].as_str(), "Zeigt \u2026");
    EXPECT_EQ(entries[2].second.find("hunter2"), std::string::npos);
    const StepV1 shown = step_of(entries[3].second);
    EXPECT_EQ(shown.action_text, "Type hunter2 in Password");
    EXPECT_EQ(shown.text_parts.value, "hunter2");
    EXPECT_EQ((*shown.translations)["de"]["altText"].as_str(), "Zeigt hunter2");
}

TEST_F(ExportTest, RefusesDestinationsThatAreNoPackageFile) {
    const std::string refusal = "Choose where to save the .zuvpavix file.";
    for (const Path& destination : {Path("Guide.zuvpavix"), out_ / "Guide", out_ / "Guide.zip", out_ / ".zuvpavix",
                                    out_ / "missing" / "Guide.zuvpavix", out_ / "..", Path("/")}) {
        SCOPED_TRACE(destination);
        const auto result = export_to(destination);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), LibraryError::invalid(refusal));
    }
    EXPECT_TRUE(export_to(out_ / "Guide.ZUVPAVIX"));
    const auto invalid_name = export_to(out_ / "\xff.zuvpavix");
    ASSERT_FALSE(invalid_name);
    EXPECT_EQ(invalid_name.error(), LibraryError::invalid("The file name must be valid text."));
}

TEST_F(ExportTest, RefusesAGuideThatFailsItsChecks) {
    write_library_guide(root_.path(), package_guide("g2"), {package_step("s1", "A1", "")});
    EXPECT_EQ(export_guide_package(root_.path(), "g2", package_, false).error(),
              LibraryError::invalid("This guide can't be exported because step s1 has an invalid sort key."));
    EXPECT_EQ(export_guide_package(root_.path(), "none", package_, false).error(), LibraryError::guide_not_found());
    EXPECT_TRUE(testing::names_in(out_).empty());
}

TEST_F(ExportTest, AMissingScreenshotLeavesNothingAndKeepsAnEarlierPackage) {
    write_text(package_, "earlier package");
    const LibraryError missing = LibraryError::invalid(std::string(kMissingScreenshot));
    for (bool include_originals : {false, true}) {
        SCOPED_TRACE(include_originals);
        // p1 is pixelated (before any file is made) or copied (while writing).
        stdfs::rename(root_ / "guides" / "g1" / "media" / "p1.webp", root_ / "p1.webp");
        const auto result = export_to(package_, include_originals);
        stdfs::rename(root_ / "p1.webp", root_ / "guides" / "g1" / "media" / "p1.webp");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), missing);
        EXPECT_EQ(testing::names_in(out_), std::vector<std::string>{"Guide.zuvpavix"});
        EXPECT_EQ(testing::read_text(package_), "earlier package");
    }
    EXPECT_EQ(missing_screenshot_error(IoError::from_os(EACCES)), LibraryError(IoError::from_os(EACCES)));
}

TEST_F(ExportTest, AFailedWriteLeavesNothingAndKeepsAnEarlierPackage) {
    write_text(package_, "earlier package");
    for (const auto& [op, nth] : {std::pair{FsOp::create, 1},
                                  {FsOp::write, 1},
                                  {FsOp::write, 9},
                                  {FsOp::flush, 1},
                                  {FsOp::close, 1},
                                  {FsOp::rename, 1}}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(op) << " " << nth);
        FaultyFileSystem fs;
        fs.fail_nth(op, nth);
        const auto result = export_to(package_, false, fs);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), LibraryError(FaultyFileSystem::injected_error()));
        EXPECT_EQ(testing::names_in(out_), std::vector<std::string>{"Guide.zuvpavix"});
        EXPECT_EQ(testing::read_text(package_), "earlier package");
    }
    ASSERT_TRUE(export_to(package_));
    EXPECT_EQ(testing::package_entries(package_).size(), 7u);
}

}  // namespace
}  // namespace pavix::library
