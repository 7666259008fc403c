#include "pavix/library/guides/new_guide.h"

#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "support/fault_steps.h"
#include "support/hooked_file_system.h"
#include "support/library_files.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::is_hex_id;
using testing::make_guide;
using testing::names_in;
using testing::parse_file;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

class DuplicateGuideTest : public ::testing::Test {
protected:
    DuplicateGuideTest() {
        write_text(source_ / "steps" / "s1.json",
                   R"({"id":"s1","formatVersion":1,"updatedAt":"2024-01-02T00:00:00.000Z"})");
        write_text(source_ / "steps" / "S2.JSON", "{}");
        write_text(source_ / "steps" / "s3.json.1a2b.tmp", "{}");
        write_text(source_ / "steps" / "notes.txt", "x");
        stdfs::create_directories(source_ / "steps" / "folder.json");
        write_text(source_ / "media" / "m1.webp", "RIFF");
        write_text(source_ / "media" / "m1.thumb.webp", "RIFF");
        write_text(source_ / "media" / "m1.png", "PNG");
        for (const char* left_behind : {"comments/c1.json", "drafts/d1.json", "versions/v1/version.json",
                                        "deleted/s9.json", ".lock", "password-lock.json", "history.json"}) {
            write_text(source_ / left_behind, "{}");
        }
    }

    // The entries of "guides", for "nothing new was left behind".
    std::vector<std::string> guides() { return names_in(root_ / "guides"); }

    TempFolder root_;
    Path source_ = make_guide(root_.path(), "src",
                              R"({"formatVersion":1,"id":"src","title":"Old","createdAt":"2020-01-01T00:00:00.000Z",
                                  "createdBy":"Ann","owner":"Team","recordingSessionId":"r1","future":[1]})");
    FaultyFileSystem fs_;
};

TEST_F(DuplicateGuideTest, CopiesTheDocumentStepsAndPicturesUnderANewId) {
    const auto summary = duplicate_guide(root_.path(), "src", "  Copy of old ", fs_);
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_TRUE(is_hex_id(summary->id));
    EXPECT_EQ(summary->title, "Copy of old");
    const Path copy = root_ / "guides" / summary->id;
    EXPECT_EQ(guides(), (std::vector<std::string>{summary->id, "src"}));

    const json::Value document = parse_file(copy / "guide.json");
    const auto created = document["createdAt"].as_str();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->size(), 24u);
    EXPECT_EQ(document["updatedAt"].as_str(), created);
    EXPECT_EQ(document, json::Value(json::Object{{"formatVersion", 1},
                                                 {"id", summary->id},
                                                 {"title", "Copy of old"},
                                                 {"createdAt", *created},
                                                 {"updatedAt", *created},
                                                 {"createdBy", "Ann"},
                                                 {"owner", "Team"},
                                                 {"future", json::Array{1}}}));

    EXPECT_EQ(names_in(copy), (std::vector<std::string>{"guide.json", "media", "steps"}));
    EXPECT_EQ(names_in(copy / "steps"), (std::vector<std::string>{"S2.JSON", "s1.json"}));
    EXPECT_EQ(read_text(copy / "steps" / "s1.json"), read_text(source_ / "steps" / "s1.json"));
    EXPECT_EQ(names_in(copy / "media"), (std::vector<std::string>{"m1.thumb.webp", "m1.webp"}));
    EXPECT_EQ(summary->updated_at, *created);  // later than the copied step's
}

TEST_F(DuplicateGuideTest, ABlankTitleAndMissingFoldersStillMakeAGuide) {
    stdfs::remove_all(source_ / "steps");
    stdfs::remove_all(source_ / "media");
    const auto summary = duplicate_guide(root_.path(), "src", " \n", fs_);
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(summary->title, "Untitled guide");
    EXPECT_EQ(names_in(root_ / "guides" / summary->id), (std::vector<std::string>{"guide.json", "media", "steps"}));
}

TEST_F(DuplicateGuideTest, RefusesSourcesItCannotCopyBeforeMakingAnything) {
    struct Case {
        std::string document;
        LibraryError::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {R"({"formatVersion":2,"id":"src"})", LibraryError::Kind::NewerFormat,
         "This guide was made by a newer version of Pavix."},
        {R"({"formatVersion":1.0,"id":"src"})", LibraryError::Kind::Invalid, "The guide has no valid formatVersion."},
        {R"({})", LibraryError::Kind::Invalid, "The guide has no valid formatVersion."},
        {R"([1])", LibraryError::Kind::Invalid, "The guide has no valid formatVersion."},
        {R"({"formatVersion":1)", LibraryError::Kind::Damaged, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        write_text(source_ / "guide.json", c.document);
        const auto summary = duplicate_guide(root_.path(), "src", "Copy", fs_);
        ASSERT_FALSE(summary);
        EXPECT_EQ(summary.error().kind(), c.kind);
        if (!c.message.empty()) {
            EXPECT_EQ(summary.error().message(), c.message);
        }
        EXPECT_EQ(guides(), std::vector<std::string>{"src"});
    }
    EXPECT_EQ(duplicate_guide(root_.path(), "src", std::string(301, 'x'), fs_).error().message(),
              "Enter a title of up to 300 characters.");
    EXPECT_EQ(duplicate_guide(root_.path(), "nope", "Copy", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
    EXPECT_EQ(duplicate_guide(root_.path(), "s.rc", "Copy", fs_).error().kind(), LibraryError::Kind::InvalidId);
}

// The rename into place never replaces what stands there, not even an
// empty folder (which a plain rename would swallow).
TEST_F(DuplicateGuideTest, AFolderThatAppearsUnderTheNewIdIsNeverReplaced) {
    testing::HookedFileSystem fs;
    Path taken;
    fs.before_rename_no_replace = [&](const Path& target) {
        if (target.parent_path() != root_ / "guides") return false;  // guide.json into the staging folder
        taken = target;
        stdfs::create_directory(target);
        return true;
    };
    const auto summary = duplicate_guide(root_.path(), "src", "Copy", fs);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind(), LibraryError::Kind::GuideExists);
    EXPECT_EQ(summary.error().message(), "A guide with this id already exists in the library.");
    EXPECT_TRUE(stdfs::is_empty(taken));
    EXPECT_EQ(guides(), (std::vector<std::string>{taken.filename().string(), "src"}));  // staging removed
}

TEST_F(DuplicateGuideTest, AFailureAtAnyStepLeavesNothingBehind) {
    fs_.fail_nth(FsOp::copy, 3);  // a picture
    const auto summary = duplicate_guide(root_.path(), "src", "Copy", fs_);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind(), LibraryError::Kind::Storage);
    EXPECT_EQ(guides(), std::vector<std::string>{"src"});

    testing::fail_each_step_in_turn(
        fs_, [&] { return duplicate_guide(root_.path(), "src", "Copy", fs_); },
        [&](const LibraryError&) { EXPECT_EQ(guides(), std::vector<std::string>{"src"}); });
    EXPECT_EQ(guides().size(), 2u);
}

TEST(FreeGuideId, KeepsAFreeValidIdAndOtherwiseMakesOne) {
    TempFolder root;
    make_guide(root.path(), "taken");
    stdfs::create_symlink(root / "nowhere", root / "guides" / "dangling");
    EXPECT_EQ(free_guide_id(root.path(), "free"), "free");
    for (const std::string_view proposed : {"taken", "dangling", "a b", ""}) {
        SCOPED_TRACE(proposed);
        EXPECT_TRUE(is_hex_id(free_guide_id(root.path(), proposed)));
    }
    EXPECT_EQ(names_in(root / "guides"), (std::vector<std::string>{"dangling", "taken"}));  // nothing made
}

TEST(GuideStagingFolder, IsAFreshHiddenNameInGuides) {
    const Path a = guide_staging_folder("/lib", "abc");
    const Path b = guide_staging_folder("/lib", "abc");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), Path("/lib/guides"));
    const std::string name = a.filename();
    ASSERT_EQ(name.size(), std::string(".finalizing-abc-").size() + 32);
    EXPECT_TRUE(name.starts_with(".finalizing-abc-"));
    EXPECT_TRUE(is_hex_id(name.substr(16)));
}

}  // namespace
}  // namespace pavix::library
