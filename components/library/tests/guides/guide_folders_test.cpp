#include "pavix/library/guides/guide_folders.h"

#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "pavix/library/guides/new_guide.h"
#include "support/every_call.h"
#include "support/hooked_file_system.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::fail_every_call_in_turn;
using testing::is_hex_id;
using testing::make_guide;
using testing::names_in;
using testing::parse_file;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

constexpr std::string_view kMoveIncomplete = "The guide was copied, but the original could not be moved to the bin: ";

// Every entry below a folder, "a/b" for b in a, sorted: a whole tree at once.
std::vector<std::string> tree_of(const Path& folder) {
    std::vector<std::string> names;
    if (!stdfs::exists(folder)) return names;
    for (const auto& entry : stdfs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class GuidePartsTest : public ::testing::Test {
protected:
    GuidePartsTest() {
        write_text(temp_ / "in" / "p1.webp", "RIFF1");
        write_text(temp_ / "in" / "p1.thumb.webp", "RIFFt");
        write_text(temp_ / "in" / "p2.webp", "RIFF2");
    }

    GuideParts parts() {
        return GuideParts{
            .staging = guide_staging_folder(root_.path(), "g1"),
            .library_root = root_.path(),
            .guide_id = "g1",
            .guide = json::Object{{"formatVersion", 1}, {"id", "g1"}},
            .steps = {json::Object{{"id", "s1"}}, json::Object{{"id", "s2"}, {"kind", "block"}}},
            .media = {{.media_id = "m1",
                       .picture = temp_ / "in" / "p1.webp",
                       .thumbnail = temp_ / "in" / "p1.thumb.webp"},
                      {.media_id = "m2", .picture = temp_ / "in" / "p2.webp", .thumbnail = temp_ / "in" / "none.webp"},
                      {.media_id = "m3", .picture = temp_ / "in" / "p2.webp", .thumbnail = std::nullopt}},
        };
    }

    TempFolder temp_;
    TempFolder root_;
    FaultyFileSystem fs_;
};

TEST_F(GuidePartsTest, AssemblesTheGuideAndPutsItInPlace) {
    const GuideParts guide = parts();
    const auto written = write_guide_parts(guide, fs_);
    ASSERT_TRUE(written) << written.error().message();
    const Path folder = root_ / "guides" / "g1";
    EXPECT_EQ(tree_of(folder),
              (std::vector<std::string>{"guide.json", "media", "media/m1.thumb.webp", "media/m1.webp", "media/m2.webp",
                                        "media/m3.webp", "steps", "steps/s1.json", "steps/s2.json"}));
    EXPECT_EQ(read_text(folder / "guide.json"), "{\n  \"formatVersion\": 1,\n  \"id\": \"g1\"\n}");
    EXPECT_EQ(parse_file(folder / "steps" / "s2.json"), guide.steps[1]);
    EXPECT_EQ(read_text(folder / "media" / "m1.thumb.webp"), "RIFFt");
    EXPECT_EQ(names_in(root_ / "guides"), std::vector<std::string>{"g1"});
}

TEST_F(GuidePartsTest, AGuideFinishedFirstByAnotherWriterIsLeftUntouched) {
    const Path folder = root_ / "guides" / "g1";
    testing::HookedFileSystem hooked(fs_);
    hooked.before_rename_no_replace = [&](const Path& target) {
        if (target != folder) return false;
        write_text(folder / "guide.json", "theirs");
        return true;
    };
    const GuideParts guide = parts();
    const auto written = write_guide_parts(guide, hooked);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), LibraryError::Kind::GuideExists);
    EXPECT_EQ(tree_of(folder), std::vector<std::string>{"guide.json"});
    EXPECT_EQ(read_text(folder / "guide.json"), "theirs");
    EXPECT_TRUE(stdfs::exists(guide.staging / "guide.json"));  // the caller removes it

    const auto again = write_guide_parts(parts(), fs_);  // already there before the rename
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), LibraryError::Kind::GuideExists);
}

TEST_F(GuidePartsTest, RefusesIdsThatWouldLeadOutOfTheStagingFolder) {
    GuideParts guide = parts();
    guide.steps.push_back(json::Object{{"id", "../../escape"}});
    EXPECT_EQ(write_guide_parts(guide, fs_).error().kind(), LibraryError::Kind::InvalidId);
    guide = parts();
    guide.media[0].media_id = "../m";
    EXPECT_EQ(write_guide_parts(guide, fs_).error().kind(), LibraryError::Kind::InvalidId);
    EXPECT_FALSE(stdfs::exists(root_ / "escape.json"));
}

TEST(CopyFolderRecursive, CopiesTheTreeWithoutTemporaryFilesAndLinks) {
    TempFolder temp;
    const Path source = temp / "versions";
    write_text(source / "v1" / "version.json", "1");
    write_text(source / "v1" / "steps" / "s1.json", "s");
    write_text(source / "v1" / "steps" / "s1.json.abc.tmp", "t");
    write_text(source / "v1" / "upper.TMP", "T");
    write_text(source / "left.tmp", "t");
    stdfs::create_directories(source / "empty");
    write_text(temp / "outside" / "secret", "x");
    stdfs::create_directory_symlink(temp / "outside", source / "linked");
    stdfs::create_symlink(temp / "outside" / "secret", source / "v1" / "secret");

    FaultyFileSystem fs;
    ASSERT_TRUE(copy_folder_recursive(source, temp / "copy" / "versions", fs));
    EXPECT_EQ(
        tree_of(temp / "copy" / "versions"),
        (std::vector<std::string>{"empty", "v1", "v1/steps", "v1/steps/s1.json", "v1/upper.TMP", "v1/version.json"}));

    ASSERT_TRUE(copy_folder_recursive(temp / "missing", temp / "nowhere", fs));
    EXPECT_FALSE(stdfs::exists(temp / "nowhere"));

    fs.fail_nth(FsOp::copy, 2);
    EXPECT_FALSE(copy_folder_recursive(source, temp / "broken", fs));
}

class GuideTransferTest : public ::testing::Test {
protected:
    static inline const LockOwner kMover{.name = "Ann", .pc = "DESK-7", .session = "5e55", .user = "OFFICE\\ann"};

    GuideTransferTest() { make_source(); }

    // The source guide with everything a guide folder may hold.
    void make_source() {
        stdfs::remove_all(source_.path() / "guides");
        stdfs::remove_all(source_.path() / ".trash");
        const Path guide =
            make_guide(source_.path(), "g1",
                       R"({"formatVersion":1,"id":"g1","title":"Printer","createdAt":"2020-01-01T00:00:00.000Z",
                                          "updatedAt":"2020-01-02T00:00:00.000Z","recordingSessionId":"r1"})");
        write_text(guide / "steps" / "s1.json", R"({"id":"s1"})");
        write_text(guide / "steps" / "s1.json.0a.tmp", "{}");
        write_text(guide / "media" / "m1.webp", "RIFF");
        write_text(guide / "media" / "m1.thumb.webp", "RIFF");
        write_text(guide / "media" / "m1.png", "PNG");
        write_text(guide / "versions" / "v1" / "version.json", "{}");
        write_text(guide / "versions" / "v1" / "steps" / "s1.json", "{}");
        write_text(guide / "versions" / "v1" / "version.json.1f.tmp", "{}");
        write_text(guide / "comments" / "c1.json", "{}");
        for (const char* file :
             {"password-lock.json", "history.json", "drafts/d1.json", "deleted/s9.json", "blur.json", ".lock"}) {
            write_text(guide / file, "{}");
        }
    }

    TempFolder source_;
    TempFolder target_;
    FaultyFileSystem fs_;
    platform::ManualClock clock_;
};

TEST_F(GuideTransferTest, CopiesTheDocumentStepsAndPicturesOnly) {
    const auto summary = copy_guide_to_library(source_.path(), "g1", target_.path(), fs_);
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(summary->id, "g1");
    EXPECT_EQ(summary->title, "Printer");
    const Path copy = target_ / "guides" / "g1";
    EXPECT_EQ(tree_of(copy), (std::vector<std::string>{"guide.json", "media", "media/m1.thumb.webp", "media/m1.webp",
                                                       "steps", "steps/s1.json"}));
    const json::Value document = parse_file(copy / "guide.json");
    EXPECT_EQ(document["createdAt"], document["updatedAt"]);
    EXPECT_NE(document["createdAt"], json::Value("2020-01-01T00:00:00.000Z"));
    EXPECT_EQ(document.find("recordingSessionId"), nullptr);
    EXPECT_TRUE(stdfs::exists(source_ / "guides" / "g1" / "guide.json"));  // a copy leaves the source

    const auto second = copy_guide_to_library(source_.path(), "g1", target_.path(), fs_);
    ASSERT_TRUE(second);
    EXPECT_TRUE(is_hex_id(second->id));
    EXPECT_EQ(parse_file(target_ / "guides" / second->id / "guide.json")["id"], json::Value(second->id));
}

TEST_F(GuideTransferTest, RefusesGuidesThisVersionCannotCopy) {
    write_text(source_ / "guides" / "g1" / "guide.json", R"({"formatVersion":2,"id":"g1"})");
    EXPECT_EQ(copy_guide_to_library(source_.path(), "g1", target_.path(), fs_).error().kind(),
              LibraryError::Kind::NewerFormat);
    write_text(source_ / "guides" / "g1" / "guide.json", R"({"id":"g1"})");
    EXPECT_EQ(move_guide_to_library(source_.path(), "g1", target_.path(), kMover, fs_, clock_).error().message(),
              "The guide has no valid formatVersion.");
    EXPECT_EQ(copy_guide_to_library(source_.path(), "nope", target_.path(), fs_).error().kind(),
              LibraryError::Kind::GuideNotFound);
    EXPECT_FALSE(stdfs::exists(target_ / "guides"));
}

TEST_F(GuideTransferTest, AFailedCopyLeavesNothingInTheTarget) {
    fail_every_call_in_turn(
        fs_,
        [&] {
            stdfs::remove_all(target_ / "guides");
            GuideSummaryCache::instance().clear();
        },
        [&] { return copy_guide_to_library(source_.path(), "g1", target_.path(), fs_); },
        [&](const auto& result) {
            // No staging folder stays behind, and a guide is there whole or
            // not at all (reading its summary can fail once it is in place).
            if (result || !stdfs::exists(target_ / "guides")) return;
            for (const std::string& name : names_in(target_ / "guides")) {
                EXPECT_EQ(name, "g1");
                EXPECT_EQ(tree_of(target_ / "guides" / name).size(), 6u);
            }
        });
}

TEST_F(GuideTransferTest, MovesTheGuideWithItsHistoryAndBinsTheOriginal) {
    const auto summary = move_guide_to_library(source_.path(), "g1", target_.path(), kMover, fs_, clock_);
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(summary->id, "g1");
    const Path moved = target_ / "guides" / "g1";
    EXPECT_EQ(tree_of(moved),
              (std::vector<std::string>{"comments", "comments/c1.json", "guide.json", "history.json", "media",
                                        "media/m1.thumb.webp", "media/m1.webp", "password-lock.json", "steps",
                                        "steps/s1.json", "versions", "versions/v1", "versions/v1/steps",
                                        "versions/v1/steps/s1.json", "versions/v1/version.json"}));
    const json::Value document = parse_file(moved / "guide.json");
    EXPECT_EQ(document["createdAt"], json::Value("2020-01-01T00:00:00.000Z"));
    EXPECT_EQ(document["recordingSessionId"], json::Value("r1"));
    EXPECT_TRUE(names_in(source_ / "guides").empty());
    EXPECT_EQ(names_in(source_ / ".trash"), std::vector<std::string>{"g1-1709251200000"});
}

TEST_F(GuideTransferTest, MovingWithinOneFolderNamedTwoWaysMovesNothing) {
    stdfs::create_directory_symlink(source_.path(), target_ / "same");
    const Path other_spellings[] = {target_ / "same", source_.path() / "." / "", source_.path()};
    for (const Path& target : other_spellings) {
        SCOPED_TRACE(target);
        const auto summary = move_guide_to_library(source_.path(), "g1", target, kMover, fs_, clock_);
        ASSERT_TRUE(summary) << summary.error().message();
        EXPECT_EQ(summary->id, "g1");
        EXPECT_EQ(names_in(source_ / "guides"), std::vector<std::string>{"g1"});
        EXPECT_FALSE(stdfs::exists(source_ / ".trash"));
    }
    EXPECT_TRUE(stdfs::exists(source_ / "guides" / "g1" / ".lock"));
}

TEST_F(GuideTransferTest, AFailedBinStepLeavesTheGuideInBothLibraries) {
    write_text(source_ / ".trash", "a file where the bin should be");
    const auto moved = move_guide_to_library(source_.path(), "g1", target_.path(), kMover, fs_, clock_);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind(), LibraryError::Kind::MoveIncomplete);
    const std::string message = moved.error().message();
    EXPECT_TRUE(message.starts_with(std::string(kMoveIncomplete) + "Pavix could not read or write the library: "))
        << message;
    EXPECT_TRUE(stdfs::exists(source_ / "guides" / "g1" / "guide.json"));
    EXPECT_TRUE(stdfs::exists(target_ / "guides" / "g1" / "guide.json"));
}

}  // namespace
}  // namespace pavix::library
