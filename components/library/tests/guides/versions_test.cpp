#include "pavix/library/guides/versions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "support/every_call.h"
#include "support/library_files.h"
#include "support/schema_fixtures.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::fail_every_call_in_turn;
using testing::is_hex_id;
using testing::make_guide;
using testing::names_in;
using testing::read_text;
using testing::repeat;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

constexpr std::string_view kGuideJson = R"({"formatVersion":1,"id":"g1","title":"Now"})";
constexpr std::string_view kVersionId = "0123456789abcdef0123456789abcdef";

// The names and contents of a folder's files, for "unchanged" at a glance.
std::vector<std::string> files_of(const Path& folder) {
    std::vector<std::string> files;
    if (!stdfs::exists(folder)) return files;
    for (const std::string& name : names_in(folder)) files.push_back(name + "=" + read_text(folder / name));
    return files;
}

class VersionsTest : public ::testing::Test {
protected:
    VersionsTest() { make_fixture(); }

    void make_fixture() {
        stdfs::remove_all(root_ / "guides");
        guide_ = make_guide(root_.path(), "g1", kGuideJson);
        write_text(guide_ / "steps" / "s1.json", R"({"id":"s1","kind":"text"})");
        write_text(guide_ / "steps" / "s2.json", R"({"id":"s2","kind":"block"})");
        write_text(guide_ / "steps" / "s3.json", R"({"id":"s3","kind":"Block"})");
        write_text(guide_ / "steps" / "odd.json", R"({"id":"other"})");  // copied, not counted
        write_text(guide_ / "steps" / "notes.txt", "x");
        write_text(guide_ / "steps" / "s4.json.ab.tmp", "{}");
    }

    // A version written by hand, as another PC may have saved it.
    Path make_version(std::string_view id, std::string_view version_json, std::string_view guide_json = kGuideJson) {
        const Path folder = guide_ / "versions" / std::string(id);
        write_text(folder / "version.json", version_json);
        write_text(folder / "guide.json", guide_json);
        stdfs::create_directories(folder / "steps");
        return folder;
    }

    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        const auto versions = list_versions(root_.path(), "g1", fs_);
        EXPECT_TRUE(versions) << versions.error().message();
        if (versions) {
            for (const VersionInfo& info : *versions) ids.push_back(info.id);
        }
        return ids;
    }

    TempFolder root_;
    Path guide_;
    FaultyFileSystem fs_;
};

TEST_F(VersionsTest, SavesTheDocumentAndStepFilesWithATrimmedNote) {
    const auto info = save_version(root_.path(), "g1", "  Before the review \n", "Ann", fs_);
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_TRUE(is_hex_id(info->id));
    EXPECT_EQ(info->note, "Before the review");
    EXPECT_EQ(info->created_by, "Ann");
    EXPECT_EQ(info->created_at.size(), 24u);
    EXPECT_EQ(info->step_count, 2u);  // s1 and s3: "block" is left out, "Block" is not
    const Path folder = guide_ / "versions" / info->id;
    EXPECT_EQ(names_in(guide_ / "versions"), std::vector<std::string>{info->id});
    EXPECT_EQ(read_text(folder / "guide.json"), kGuideJson);
    EXPECT_EQ(names_in(folder / "steps"), (std::vector<std::string>{"odd.json", "s1.json", "s2.json", "s3.json"}));
    EXPECT_EQ(read_text(folder / "version.json"),
              fmt::format("{{\n  \"id\": \"{}\",\n  \"createdAt\": \"{}\",\n  \"note\": \"Before the review\",\n"
                          "  \"createdBy\": \"Ann\",\n  \"stepCount\": 2\n}}",
                          info->id, info->created_at));
    const auto listed = list_versions(root_.path(), "g1", fs_);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].note, info->note);
}

TEST_F(VersionsTest, NotesHoldUpToAThousandCodePoints) {
    struct Case {
        std::string note;
        bool accepted;
    };
    const Case cases[] = {
        {repeat("a", 1000), true},
        {" " + repeat(testing::kAstral, 1000) + " ", true},  // 2,000 UTF-16 units
        {repeat("a", 1001), false},
        {"   ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note.size());
        const auto info = save_version(root_.path(), "g1", c.note, "Ann", fs_);
        ASSERT_EQ(info.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(info.error().message(), "Enter a note of up to 1000 characters.");
        }
    }
    // The note is checked before the guide is looked up.
    EXPECT_EQ(save_version(root_.path(), "missing", repeat("a", 1001), "Ann", fs_).error().kind(),
              LibraryError::Kind::Invalid);
    EXPECT_EQ(listed_ids().size(), 3u);
}

TEST_F(VersionsTest, AGuideWithoutStepsGivesAnEmptyVersion) {
    stdfs::remove_all(guide_ / "steps");
    const auto info = save_version(root_.path(), "g1", "", "Ann", fs_);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->step_count, 0u);
    EXPECT_TRUE(names_in(guide_ / "versions" / info->id / "steps").empty());
}

TEST_F(VersionsTest, AFailedSaveLeavesNoVersionBehind) {
    fail_every_call_in_turn(
        fs_, [&] { stdfs::remove_all(guide_ / "versions"); },
        [&] { return save_version(root_.path(), "g1", "note", "Ann", fs_); },
        [&](const auto& result) {
            if (result) return;
            EXPECT_TRUE(!stdfs::exists(guide_ / "versions") || names_in(guide_ / "versions").empty());
        });
}

TEST_F(VersionsTest, ListsReadableVersionsNewestFirst) {
    const auto version_json = [](std::string_view id, std::string_view at) {
        return fmt::format(R"({{"id":"{}","createdAt":"{}","note":"","createdBy":"Ann","stepCount":1,"x":0}})", id, at);
    };
    make_version("older", version_json("older", "2024-01-01T00:00:00.000Z"));
    make_version("tie-a", version_json("tie-a", "2024-02-01T00:00:00.000Z"));
    make_version("tie-b", version_json("tie-b", "2024-02-01T00:00:00.000Z"));
    make_version("other-id", version_json("older", "2024-03-01T00:00:00.000Z"));
    make_version("no-note", R"({"id":"no-note","createdAt":"","createdBy":"Ann","stepCount":1})");
    make_version("twice", R"({"id":"twice","id":"twice","createdAt":"","note":"","createdBy":"","stepCount":1})");
    make_version("negative", R"({"id":"negative","createdAt":"","note":"","createdBy":"","stepCount":-1})");
    make_version("garbage", "not json");
    make_version(".saving-x", version_json(".saving-x", "2024-04-01T00:00:00.000Z"));
    write_text(guide_ / "versions" / "stray.tmp", "x");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"tie-b", "tie-a", "older"}));

    stdfs::remove_all(guide_ / "versions");
    EXPECT_TRUE(listed_ids().empty());
}

TEST_F(VersionsTest, LocatesVersionsByValidIdAndFile) {
    make_version("v1", "{}");
    stdfs::create_directories(guide_ / "versions" / "v2" / "version.json");
    stdfs::create_directories(guide_ / "versions" / "v3");
    EXPECT_EQ(*version_folder(root_.path(), "g1", "v1", fs_), guide_ / "versions" / "v1");
    for (const char* id : {"v2", "v3", "v4"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(version_folder(root_.path(), "g1", id, fs_).error().kind(), LibraryError::Kind::VersionNotFound);
    }
    for (const char* id : {"v.1", "..", "a\\b", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(version_folder(root_.path(), "g1", id, fs_).error().message(), "The version id is invalid.");
    }
    EXPECT_EQ(version_folder(root_.path(), "g2", "v1", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
}

TEST(BeforeRestoringNote, ShowsLocalTimeOrUtc) {
    const DateTime now =
        DateTime::from_utc(std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours(23) +
                           std::chrono::minutes(30) + std::chrono::seconds(59));
    EXPECT_EQ(before_restoring_note(now, std::chrono::minutes(60)), "Before restoring 02/03/2024 00:30");
    EXPECT_EQ(before_restoring_note(now, std::chrono::minutes(-330)), "Before restoring 01/03/2024 18:00");
    EXPECT_EQ(before_restoring_note(now, std::nullopt), "Before restoring 01/03/2024 23:30 UTC");
}

class RestoreVersionTest : public VersionsTest {
protected:
    RestoreVersionTest() { make_restore_fixture(); }

    void make_restore_fixture() {
        make_fixture();
        const Path version = make_version(
            kVersionId,
            fmt::format(R"({{"id":"{}","createdAt":"","note":"","createdBy":"","stepCount":2}})", kVersionId),
            R"({"formatVersion":1,"id":"old","title":"Then","updatedBy":"Bob","extra":[1]})");
        write_text(version / "steps" / "s1.json", R"({"id":"s1","kind":"text","text":"then"})");
        write_text(version / "steps" / "s9.json", R"({"id":"s9"})");
        write_text(guide_ / "deleted" / "s9.json", R"({"by":"Cy","session":"x","at":""})");
        write_text(guide_ / "deleted" / "s2.json", R"({"by":"Cy","session":"x","at":""})");
        steps_before_ = files_of(guide_ / "steps");
    }

    [[nodiscard]] std::expected<GuideWithSteps, LibraryError> restore() {
        return restore_version(root_.path(), "g1", kVersionId, kAnn, fs_);
    }

    // The names in the guide folder that a restore uses for its swap.
    std::vector<std::string> swap_folders() {
        std::vector<std::string> found;
        for (const std::string& name : names_in(guide_)) {
            if (name.starts_with(".steps-") || name.starts_with(".restore-")) found.push_back(name);
        }
        return found;
    }

    static inline const LockOwner kAnn{.name = "Ann", .pc = "DESK-7", .session = "5e55105e55105e55105e55105e551050"};

    std::vector<std::string> steps_before_;
};

TEST_F(RestoreVersionTest, MakesTheVersionTheGuideAfterSavingTheCurrentState) {
    const auto restored = restore();
    ASSERT_TRUE(restored) << restored.error().message();
    EXPECT_EQ(files_of(guide_ / "steps"), files_of(guide_ / "versions" / std::string(kVersionId) / "steps"));
    const auto document = json::parse_json_value(read_text(guide_ / "guide.json"));
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["id"], json::Value("g1"));
    EXPECT_EQ((*document)["title"], json::Value("Then"));
    EXPECT_EQ((*document)["updatedBy"], json::Value("Ann"));
    EXPECT_EQ((*document)["extra"], json::Value(json::Array{1}));
    EXPECT_EQ((*document)["updatedAt"].as_str()->size(), 24u);
    EXPECT_EQ(restored->guide, *document);
    ASSERT_EQ(restored->steps.size(), 2u);
    EXPECT_EQ(restored->steps[1]["id"], json::Value("s9"));

    const auto versions = list_versions(root_.path(), "g1", fs_);
    ASSERT_EQ(versions->size(), 2u);
    const VersionInfo& saved = (*versions)[0];
    EXPECT_TRUE(saved.note.starts_with("Before restoring ")) << saved.note;
    EXPECT_EQ(saved.created_by, "Ann");
    EXPECT_EQ(files_of(guide_ / "versions" / saved.id / "steps").size(), 4u);  // the steps it replaced
    EXPECT_EQ(read_text(guide_ / "versions" / saved.id / "guide.json"), kGuideJson);

    EXPECT_EQ(names_in(guide_ / "deleted"), std::vector<std::string>{"s2.json"});  // s9 is back
    EXPECT_TRUE(swap_folders().empty());
}

TEST_F(RestoreVersionTest, AGuideWithoutStepsGetsTheVersionsSteps) {
    stdfs::remove_all(guide_ / "steps");
    ASSERT_TRUE(restore());
    EXPECT_EQ(names_in(guide_ / "steps"), (std::vector<std::string>{"s1.json", "s9.json"}));
    EXPECT_TRUE(swap_folders().empty());
}

TEST_F(RestoreVersionTest, AVersionOfANewerFormatChangesNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"formatVersion":2,"id":"g1"})", "This guide was made by a newer version of Pavix."},
        {R"({"formatVersion":1.0})", "The version has no valid formatVersion."},
        {"[1]", "The version has no valid formatVersion."},
    };
    for (const auto& [document, message] : cases) {
        SCOPED_TRACE(document);
        write_text(guide_ / "versions" / std::string(kVersionId) / "guide.json", document);
        const auto restored = restore();
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().message(), message);
        EXPECT_EQ(names_in(guide_ / "versions"), std::vector<std::string>{std::string(kVersionId)});
        EXPECT_EQ(read_text(guide_ / "guide.json"), kGuideJson);
        EXPECT_EQ(files_of(guide_ / "steps"), steps_before_);
    }
}

TEST_F(RestoreVersionTest, AFailureAtAnyStepLeavesTheGuideAsItWas) {
    fail_every_call_in_turn(
        fs_, [&] { make_restore_fixture(); }, [&] { return restore(); },
        [&](const auto& result) {
            if (result) {
                EXPECT_EQ(names_in(guide_ / "steps"), (std::vector<std::string>{"s1.json", "s9.json"}));
                EXPECT_NE(read_text(guide_ / "guide.json").find("Then"), std::string::npos);
                return;
            }
            EXPECT_EQ(read_text(guide_ / "guide.json"), kGuideJson);
            EXPECT_EQ(files_of(guide_ / "steps"), steps_before_);
            EXPECT_TRUE(swap_folders().empty());
        });
}

TEST_F(RestoreVersionTest, AGuideJsonThatCannotBeWrittenPutsTheStepsBack) {
    // Renames: version.json and the version saved first; the journal's
    // guide.json and restore.json, the journal itself; steps aside, the
    // version's steps in, then guide.json.
    fs_.fail_nth(FsOp::rename, 8);
    const auto restored = restore();
    fs_.clear_faults();
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().kind(), LibraryError::Kind::Storage);
    EXPECT_EQ(read_text(guide_ / "guide.json"), kGuideJson);
    EXPECT_EQ(files_of(guide_ / "steps"), steps_before_);
    EXPECT_TRUE(swap_folders().empty());
}

TEST_F(RestoreVersionTest, AFailedPutBackSaysWhereTheStepsAreAndTheNextRunPutsThemBack) {
    fs_.fail_nth(FsOp::rename, 7);  // the version's steps cannot be put in place
    fs_.fail_nth(FsOp::rename, 8);  // nor the guide's own back
    const auto restored = restore();
    fs_.clear_faults();
    ASSERT_FALSE(restored);
    const std::vector<std::string> left = swap_folders();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".restore-"));
    EXPECT_EQ(files_of(guide_ / left[0] / "replaced"), steps_before_);
    EXPECT_EQ(restored.error().message(),
              fmt::format("Pavix could not read or write the library: the version couldn't be restored (Input/output "
                          "error (os error 5)), and the steps it replaced couldn't be put back (Input/output error (os "
                          "error 5)); they are in {}",
                          (guide_ / left[0] / "replaced").string()));
    EXPECT_EQ(read_text(guide_ / "guide.json"), kGuideJson);

    ASSERT_TRUE(mend_restore_journal(guide_ / left[0], fs_));
    EXPECT_EQ(files_of(guide_ / "steps"), steps_before_);
    EXPECT_EQ(read_text(guide_ / "guide.json"), kGuideJson);
    EXPECT_TRUE(swap_folders().empty());
}

TEST_F(RestoreVersionTest, TheReplacedStepsAreDeletedWithoutFollowingLinks) {
    write_text(root_ / "outside" / "keep.json", "{}");
    stdfs::create_directory_symlink(root_ / "outside", guide_ / "steps" / "linked");
    ASSERT_TRUE(restore());
    EXPECT_TRUE(swap_folders().empty());
    EXPECT_EQ(read_text(root_ / "outside" / "keep.json"), "{}");
}

}  // namespace
}  // namespace pavix::library
