#include "pavix/library/guides/delete_notes.h"

#include <gtest/gtest.h>

#include "pavix/json/parse.h"
#include "pavix/library/fs/faulty_file_system.h"
#include "support/library_files.h"
#include "support/schema_fixtures.h"
#include "support/temp_folder.h"

namespace pavix::library {
namespace {

using testing::make_guide;
using testing::names_in;
using testing::parse;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
namespace stdfs = std::filesystem;

using testing::kMine;
using testing::kTheirs;

class DeleteNotesTest : public ::testing::Test {
protected:
    DeleteNotesTest() {
        write_text(guide_ / "steps" / "s1.json", R"({"id":"s1"})");
        write_text(guide_ / "steps" / "s2.json", R"({"id":"s2"})");
    }

    static LockOwner owner(std::string name, std::string_view session) {
        return LockOwner{.name = std::move(name), .pc = "DESK-7", .session = std::string(session)};
    }

    TempFolder root_;
    Path guide_ = make_guide(root_.path(), "g1");
    FaultyFileSystem fs_;
};

TEST_F(DeleteNotesTest, DeletingAStepLeavesANoteOfWhoWhenAndFromWhichRun) {
    ASSERT_TRUE(delete_step(root_.path(), "g1", "s1", owner("Ann", kMine), fs_));
    EXPECT_EQ(names_in(guide_ / "steps"), std::vector<std::string>{"s2.json"});
    const auto note = read_delete_note(parse(read_text(guide_ / "deleted" / "s1.json")));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->by, "Ann");
    EXPECT_EQ(note->session, kMine);
    EXPECT_EQ(note->at.size(), 24u);
    EXPECT_EQ(
        read_text(guide_ / "deleted" / "s1.json"),
        "{\n  \"by\": \"Ann\",\n  \"session\": \"" + std::string(kMine) + "\",\n  \"at\": \"" + note->at + "\"\n}");

    // Deleting it again (already gone) succeeds and replaces the note.
    ASSERT_TRUE(delete_step(root_.path(), "g1", "s1", owner("Bob", kTheirs), fs_));
    EXPECT_EQ(read_delete_note(parse(read_text(guide_ / "deleted" / "s1.json")))->by, "Bob");
}

TEST_F(DeleteNotesTest, MalformedIdsRemoveNothing) {
    const auto bad_step = delete_step_file(root_.path(), "g1", "a.b", fs_);
    ASSERT_FALSE(bad_step);
    EXPECT_EQ(bad_step.error().message(), "The step id is invalid.");
    EXPECT_EQ(delete_step_file(root_.path(), "g.1", "s1", fs_).error().message(), "The guide id is invalid.");
    EXPECT_EQ(delete_step_file(root_.path(), "g2", "s1", fs_).error().kind(), LibraryError::Kind::GuideNotFound);
    EXPECT_EQ(delete_step(root_.path(), "g1", "../s1", owner("Ann", kMine), fs_).error().kind(),
              LibraryError::Kind::InvalidId);
    EXPECT_EQ(names_in(guide_ / "steps"), (std::vector<std::string>{"s1.json", "s2.json"}));
    EXPECT_FALSE(stdfs::exists(guide_ / "deleted"));
}

TEST_F(DeleteNotesTest, ASaveClearsOnlyThisRunsOwnNote) {
    ASSERT_TRUE(delete_step(root_.path(), "g1", "s1", owner("Ann", kMine), fs_));
    ASSERT_TRUE(delete_step(root_.path(), "g1", "s2", owner("Ann", kTheirs), fs_));
    ASSERT_TRUE(clear_delete_note_for_session(root_.path(), "g1", "s1", kMine, fs_));
    ASSERT_TRUE(clear_delete_note_for_session(root_.path(), "g1", "s2", kMine, fs_));
    EXPECT_EQ(names_in(guide_ / "deleted"), std::vector<std::string>{"s2.json"});

    // Notes that are no valid note, or none at all, stay and fail nothing.
    const std::pair<const char*, const char*> odd_notes[] = {
        {"s3.json", "not json"},
        {"s4.json", R"({"by":"Ann","at":""})"},
        {"s5.json", R"({"by":"Ann","session":7,"at":""})"},
    };
    for (const auto& [file, content] : odd_notes) write_text(guide_ / "deleted" / file, content);
    for (const char* step : {"s3", "s4", "s5", "s6"}) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(clear_delete_note_for_session(root_.path(), "g1", step, kMine, fs_));
    }
    EXPECT_EQ(names_in(guide_ / "deleted").size(), 4u);
    EXPECT_EQ(clear_delete_note_for_session(root_.path(), "g1", "a.b", kMine, fs_).error().message(),
              "The step id is invalid.");

    fs_.fail_every(FsOp::remove);  // a deletion that fails for another reason than "not found"
    EXPECT_EQ(delete_step(root_.path(), "g1", "s2", owner("Ann", kMine), fs_).error().kind(),
              LibraryError::Kind::Storage);
    EXPECT_EQ(clear_delete_note_for_session(root_.path(), "g1", "s2", kTheirs, fs_).error().kind(),
              LibraryError::Kind::Storage);
}

TEST_F(DeleteNotesTest, RestoredStepsLoseTheirNotesAndOthersKeepThem) {
    for (const char* step : {"s1", "s2", "s3"}) {
        write_text(guide_ / "deleted" / (std::string(step) + ".json"), R"({"by":"A","session":"x","at":""})");
    }
    const std::vector<json::Value> restored = {parse(R"({"id":"s1"})"), parse(R"({"id":7})"),
                                               parse(R"({"id":"../deleted/s2"})"), parse("[]"),
                                               parse(R"({"id":"s9"})")};
    ASSERT_TRUE(remove_delete_notes(root_.path(), "g1", restored, fs_));
    EXPECT_EQ(names_in(guide_ / "deleted"), (std::vector<std::string>{"s2.json", "s3.json"}));
    EXPECT_EQ(remove_delete_notes(root_.path(), "nope", restored, fs_).error().kind(),
              LibraryError::Kind::GuideNotFound);
}

TEST(RemoveFileIfExists, TreatsAMissingFileAsRemoved) {
    TempFolder temp;
    FaultyFileSystem fs;
    write_text(temp / "a.json", "{}");
    EXPECT_TRUE(remove_file_if_exists(temp / "a.json", fs));
    EXPECT_TRUE(remove_file_if_exists(temp / "a.json", fs));
    write_text(temp / "a.json", "{}");
    fs.fail_nth(FsOp::remove, 1);
    EXPECT_EQ(remove_file_if_exists(temp / "a.json", fs).error().kind(), LibraryError::Kind::Storage);
}

}  // namespace
}  // namespace pavix::library
