// Saving a guide and its steps and deleting steps: the refusals (which leave
// every file as it was), the delete notes, bad ids, oversized documents and a
// failing disk.

#include <gtest/gtest.h>

#include <regex>

#include "library/guide_list.h"
#include "library/saving.h"
#include "library_fixture.h"
#include "tests/support/file_tree.h"

namespace pavix::app {
namespace {

using library::testing::valid_guide;
using library::testing::valid_step;
using testing::LibraryTest;
using testing::tree_of;
namespace stdfs = std::filesystem;

class LibrarySavingTest : public LibraryTest {
protected:
    LibrarySavingTest() {
        add_guide("g1", R"({"formatVersion": 1, "id": "g1", "title": "Old"})");
        add_step("g1", "s1", R"({"formatVersion": 1, "id": "s1", "sortKey": "a"})");
    }

    framework::Answer save_guide(json::Value guide, std::string_view guide_id = "g1") {
        return call(
            "library_save_guide",
            json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}, {"guide", std::move(guide)}});
    }
    framework::Answer save_step(json::Value step, std::string_view guide_id = "g1") {
        return call("library_save_step",
                    json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}, {"step", std::move(step)}});
    }
    framework::Answer delete_step(std::string_view step_id, std::string_view guide_id = "g1") {
        return call(
            "library_delete_step",
            json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}, {"stepId", std::string(step_id)}});
    }
    [[nodiscard]] static json::Value parsed(std::string_view text) { return *json::parse_json_value(text); }
    [[nodiscard]] stdfs::path note_of(std::string_view step_id) const {
        return guide_folder("g1") / "deleted" / (std::string(step_id) + ".json");
    }
    [[nodiscard]] std::vector<std::string> error_lines() const {
        std::vector<std::string> lines;
        for (const std::string& line : log_lines())
            if (line.starts_with("[ERROR]")) lines.push_back(line);
        return lines;
    }
};

TEST_F(LibrarySavingTest, RefusalsLeaveEveryFileAsItWas) {
    const std::string lost = "Bob is editing this guide now, so this change wasn't saved here.";
    struct Case {
        std::string name;
        std::function<framework::Answer()> command;
        std::string_view code;
        std::string message;
    };
    const Case cases[] = {
        {"malformed library",
         [&] { return call("library_save_step", R"({"libraryId":"a b","guideId":"g1","step":{}})"); }, "invalidId",
         "The library id is invalid."},
        {"unlisted library",
         [&] { return call("library_delete_step", R"({"libraryId":"l2","guideId":"g1","stepId":"s1"})"); },
         "libraryNotFound", "That library isn't in your list of libraries."},
        {"malformed guide", [&] { return save_guide(parsed(R"({"formatVersion":1,"id":"g 1"})"), "g 1"); }, "invalidId",
         "The guide id is invalid."},
        {"missing guide", [&] { return delete_step("s1", "g2"); }, "guideNotFound",
         "The guide was not found. It may have been moved or deleted."},
        {"guide not an object", [&] { return save_guide(parsed("[1]")); }, "invalidRequest",
         "The guide's id doesn't match the guide being saved."},
        {"other guide's id", [&] { return save_guide(parsed(R"({"formatVersion":1,"id":"g2"})")); }, "invalidRequest",
         "The guide's id doesn't match the guide being saved."},
        {"guide without version", [&] { return save_guide(parsed(R"({"id":"g1"})")); }, "invalidRequest",
         "The guide has no valid formatVersion."},
        {"guide of a newer version", [&] { return save_guide(parsed(R"({"id":"g1","formatVersion":2})")); },
         "newerFormat", "This guide was made by a newer version of Pavix."},
        {"step without id", [&] { return save_step(parsed(R"({"formatVersion":1})")); }, "invalidId",
         "The step id is invalid."},
        {"step id of 129",
         [&] {
             return save_step(json::Object{{"formatVersion", 1}, {"id", std::string(129, 's')}});
         },
         "invalidId", "The step id is invalid."},
        {"step version text", [&] { return save_step(parsed(R"({"formatVersion":"1","id":"s2"})")); }, "invalidRequest",
         "The step has no valid formatVersion."},
        {"invalid step id", [&] { return delete_step("s.1"); }, "invalidId", "The step id is invalid."},
    };
    const auto before = tree_of(library_folder() / "guides");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_error(c.command(), c.code, c.message);
        EXPECT_EQ(tree_of(library_folder() / "guides"), before);
    }

    write_lock("g1", foreign_lock());
    const auto locked = tree_of(library_folder() / "guides");
    expect_error(save_guide(parsed(R"({"formatVersion":1,"id":"g1","title":"New"})")), "lockLost", lost);
    expect_error(save_step(parsed(R"({"formatVersion":1,"id":"s2"})")), "lockLost", lost);
    expect_error(delete_step("s1"), "lockLost", lost);
    EXPECT_EQ(tree_of(library_folder() / "guides"), locked);
    EXPECT_TRUE(error_lines().empty());
}

TEST_F(LibrarySavingTest, SavesWhatItIsGivenKeepingUnknownStoredMembers) {
    add_step("g1", "s2", R"({"formatVersion": 1, "id": "s2", "fromNewerVersion": [1]})");
    expect_value(save_step(valid_step("s2", R"({"sortKey":"b"})")), "null");
    EXPECT_EQ(library::testing::parse_file(guide_folder("g1") / "steps" / "s2.json"),
              valid_step("s2", R"({"sortKey":"b","fromNewerVersion":[1]})"));
    expect_value(save_guide(valid_guide("g1", R"({"title":"New"})")), "null");
    EXPECT_EQ(read_file(guide_folder("g1") / "guide.json"),
              json::to_json_pretty(valid_guide("g1", R"({"title":"New"})")));
}

TEST_F(LibrarySavingTest, ADeletedStepLeavesANoteThatThisRunsNextSaveRemoves) {
    expect_value(delete_step("s1"), "null");
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / "steps" / "s1.json"));
    const std::regex note(
        R"(\{\n  "by": "Ann Example",\n  "session": "5e55105e55105e55105e55105e551050",\n  "at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"\n\})");
    EXPECT_TRUE(std::regex_match(read_file(note_of("s1")), note)) << read_file(note_of("s1"));

    // A step that is already gone still gets its note.
    expect_value(delete_step("never-saved"), "null");
    EXPECT_TRUE(std::regex_match(read_file(note_of("never-saved")), note));

    expect_value(save_step(valid_step("s1")), "null");
    EXPECT_FALSE(stdfs::exists(note_of("s1")));

    // Another run's note tells of a conflict and stays.
    const std::string theirs = R"({"by": "Bob", "session": "b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0", "at": ""})";
    library::testing::write_text(note_of("s3"), theirs);
    expect_value(save_step(valid_step("s3")), "null");
    EXPECT_EQ(read_file(note_of("s3")), theirs);
}

// A step deleted and brought back by an Undo, the run cut off between
// saving it and removing its note: the next start of the same user finds
// the step there and no conflict with itself, which "keep ours" would settle
// by deleting the step.
TEST_F(LibrarySavingTest, AStepBroughtBackByAnUndoCutShortIsNoConflictAtTheNextStart) {
    expect_value(delete_step("s1"), "null");
    fs_.fail_nth(library::FsOp::remove, 1);  // the note's removal, where the run is cut off
    EXPECT_EQ(save_step(valid_step("s1")).kind, framework::Answer::Kind::error_value);
    fs_.clear_faults();
    ASSERT_TRUE(stdfs::exists(note_of("s1")));

    const library::LockService next(std::string(32, 'e'));
    ASSERT_TRUE(list_guides_work(managed_service(), "lib1", &next));
    expect_value(call("library_list_conflicts", R"({"libraryId":"lib1","guideId":"g1"})"), "[]");
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "steps" / "s1.json"));
    EXPECT_EQ(library::testing::names_in(guide_folder("g1")),
              (std::vector<std::string>{"deleted", "guide.json", "steps"}));
}

TEST_F(LibrarySavingTest, PathsInIdsAreRefusedBeforeAnythingIsWritten) {
    const auto before = tree_of(root_.path());
    for (const std::string id : {"..", "../g1", "a/b", "a\\b", ""}) {
        SCOPED_TRACE(id);
        const json::Value guide = json::Object{{"formatVersion", 1}, {"id", id}};
        expect_error(save_guide(guide, id), "invalidId", "The guide id is invalid.");
        expect_error(save_step(parsed(R"({"formatVersion":1,"id":"s9"})"), id), "invalidId",
                     "The guide id is invalid.");
        expect_error(delete_step("s1", id), "invalidId", "The guide id is invalid.");
        expect_error(save_step(json::Object{{"formatVersion", 1}, {"id", id}}), "invalidId", "The step id is invalid.");
        expect_error(delete_step(id), "invalidId", "The step id is invalid.");
        expect_error(
            call("library_open_for_editing", json::Object{{"libraryId", "lib1"}, {"guideId", id}, {"takeOver", true}}),
            "invalidId", "The guide id is invalid.");
        expect_error(call("library_load_guide", json::Object{{"libraryId", "lib1"}, {"guideId", id}}), "invalidId",
                     "The guide id is invalid.");
        expect_error(call("library_list_guides", json::Object{{"libraryId", id}}), "invalidId",
                     "The library id is invalid.");
    }
    auto after = tree_of(root_.path());
    after.erase("appdata/libraries.json");  // the list, loaded by the first command
    after.erase("log/test.log");
    auto expected = before;
    expected.erase("log/test.log");
    EXPECT_EQ(after, expected);
}

TEST_F(LibrarySavingTest, ADocumentTooLargeToReadBackIsRefused) {
    json::Value step = valid_step("s1");
    step.as_object()->insert_or_assign("text", std::string(16'777'216, 'x'));
    const std::string before = read_file(guide_folder("g1") / "steps" / "s1.json");
    expect_error(save_step(std::move(step)), "storageError", "file too large for a guide");
    EXPECT_EQ(read_file(guide_folder("g1") / "steps" / "s1.json"), before);
    EXPECT_EQ(library::testing::names_in(guide_folder("g1") / "steps"), std::vector<std::string>{"s1.json"});
    EXPECT_EQ(error_lines(), (std::vector<std::string>{"[ERROR][zuvrak_pavix_lib::library] Library operation failed: "
                                                       "Pavix could not read or write the library: file too large "
                                                       "for a guide"}));
}

TEST_F(LibrarySavingTest, AFailingRenameKeepsTheOldFileAndLeavesNoTemporary) {
    const std::string before = read_file(guide_folder("g1") / "guide.json");
    expect_value(
        call("library_list_guides", R"({"libraryId":"lib1"})"),
        R"([{"id":"g1","title":"Old","updatedAt":"","stepCount":1,"tags":[],"owner":"","reviewBy":null,"thumbnailMediaId":null,"openComments":0}])");
    fs_.fail_nth(library::FsOp::rename, 1);
    expect_error(save_guide(valid_guide("g1", R"({"title":"New"})")), "storageError",
                 "Input/output error (os error 5)");
    EXPECT_EQ(read_file(guide_folder("g1") / "guide.json"), before);
    EXPECT_EQ(library::testing::names_in(guide_folder("g1")), (std::vector<std::string>{"guide.json", "steps"}));
    EXPECT_EQ(error_lines(), (std::vector<std::string>{"[ERROR][zuvrak_pavix_lib::library] Library operation failed: "
                                                       "Pavix could not read or write the library: Input/output "
                                                       "error (os error 5)"}));
}

}  // namespace
}  // namespace pavix::app
