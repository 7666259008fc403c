// Copying and moving a guide between libraries: what each carries, the ids
// the guide ends up with, the edit-lock guard of a move, two library ids of
// one folder, and failures part-way (no staging folder left, or the guide in
// both libraries when the source cannot go to the bin).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "library/edit_locks.h"
#include "library/guide_list.h"
#include "library/saving.h"
#include "library_fixture.h"
#include "pavix/library/fs/write_gate.h"
#include "support/hooked_file_system.h"

namespace pavix::app {
namespace {

using library::testing::names_in;
using library::testing::parse_file;
using library::testing::write_text;
using testing::LibraryTest;
namespace stdfs = std::filesystem;

constexpr std::string_view kPrinterGuide = R"({
  "createdAt": "2024-01-01T08:00:00.000Z",
  "createdBy": "Ann Example",
  "formatVersion": 1,
  "id": "g1",
  "owner": "IT",
  "recordingSessionId": "rec1",
  "title": "Printer",
  "updatedAt": "2024-01-02T08:00:00.000Z"
})";

// Every file below a folder with its content.
std::map<std::string, std::string> files_below(const stdfs::path& folder) {
    std::map<std::string, std::string> files;
    if (!stdfs::exists(folder)) return files;
    for (const auto& entry : stdfs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[stdfs::relative(entry.path(), folder).string()] = library::testing::read_text(entry.path());
    }
    return files;
}

class LibraryCopyMoveTest : public LibraryTest {
protected:
    LibraryCopyMoveTest() {
        other_ = add_listed_library("lib2");
        add_guide("g1", kPrinterGuide);
        add_step("g1", "s1", R"({"formatVersion": 1, "id": "s1", "media": {"id": "m1"}})");
        const stdfs::path g1 = guide_folder("g1");
        write_text(g1 / "media" / "m1.webp", "picture");
        write_text(g1 / "media" / "m1.thumb.webp", "thumbnail");
        write_text(g1 / "versions" / "v1" / "version.json", R"({"id": "v1"})");
        write_text(g1 / "versions" / "v1" / "guide.json.0a1b.tmp", "half");
        write_text(g1 / "comments" / "c1.json", R"({"id": "c1"})");
        write_text(g1 / "password-lock.json", R"({"hash": "x"})");
        write_text(g1 / "history.json", R"({"events": []})");
        write_text(g1 / "drafts" / "d1.json", "{}");
        write_text(g1 / "deleted" / "s9.json", "{}");
        write_text(g1 / "notes.txt", "other");
        write_lock("g1", library::EditLock{.name = "Ann Example",
                                           .pc = "DESK-7",
                                           .session = std::string(kSession),
                                           .counter = 0,
                                           .since = "2024-02-29T09:30:00.250Z"});
    }

    framework::Answer carry(const char* command, std::string_view from, std::string_view to,
                            std::string_view guide_id = "g1") {
        return call(command, json::Object{{"fromLibraryId", std::string(from)},
                                          {"guideId", std::string(guide_id)},
                                          {"toLibraryId", std::string(to)}});
    }
    // The id the answer's summary names.
    static std::string answered_id(const framework::Answer& answer) {
        EXPECT_EQ(answer.kind, framework::Answer::Kind::value) << answer.body;
        const auto summary = json::parse_json_value(answer.body);
        const json::Value* id = summary ? summary->find("id") : nullptr;
        return id != nullptr && id->as_string() != nullptr ? *id->as_string() : std::string();
    }
    [[nodiscard]] stdfs::path other_guide(std::string_view id) const { return other_ / "guides" / std::string(id); }

    stdfs::path other_;
};

TEST_F(LibraryCopyMoveTest, ACopyRenewsItsTimesAndTakesOnlyTheGuideStepsAndPictures) {
    const auto source = files_below(guide_folder("g1"));
    expect_value(carry("library_copy_guide", "lib1", "lib2"),
                 R"({"id":"g1","title":"Printer","updatedAt":"2024-03-01T00:00:00.000Z","stepCount":1,"tags":[],)"
                 R"("owner":"IT","reviewBy":null,"thumbnailMediaId":"m1","openComments":0})");
    EXPECT_EQ(names_in(other_guide("g1")), (std::vector<std::string>{"guide.json", "media", "steps"}));
    EXPECT_EQ(parse_file(other_guide("g1") / "guide.json"),
              *json::parse_json_value(R"({"createdAt": "2024-03-01T00:00:00.000Z", "createdBy": "Ann Example",
                                          "formatVersion": 1, "id": "g1", "owner": "IT", "title": "Printer",
                                          "updatedAt": "2024-03-01T00:00:00.000Z"})"));
    const auto copied = files_below(other_guide("g1"));
    for (const char* file : {"steps/s1.json", "media/m1.webp", "media/m1.thumb.webp"}) {
        EXPECT_EQ(copied.at(file), source.at(file)) << file;
    }
    EXPECT_EQ(files_below(guide_folder("g1")), source);

    // The id is taken now, in the target and of course in the source library.
    EXPECT_TRUE(library::testing::is_hex_id(answered_id(carry("library_copy_guide", "lib1", "lib2"))));
    EXPECT_TRUE(library::testing::is_hex_id(answered_id(carry("library_copy_guide", "lib1", "lib1"))));
}

TEST_F(LibraryCopyMoveTest, AMoveCarriesTheHistoryAndSendsTheSourceToTheBin) {
    const auto source = files_below(guide_folder("g1"));
    EXPECT_EQ(answered_id(carry("library_move_guide", "lib1", "lib2")), "g1");

    EXPECT_EQ(names_in(other_guide("g1")), (std::vector<std::string>{"comments", "guide.json", "history.json", "media",
                                                                     "password-lock.json", "steps", "versions"}));
    auto expected = source;
    std::erase_if(expected, [](const auto& file) {
        return file.first.starts_with("drafts/") || file.first.starts_with("deleted/") || file.first == ".lock" ||
               file.first == "notes.txt" || file.first.ends_with(".tmp");
    });
    auto moved = files_below(other_guide("g1"));
    // guide.json is written anew (its members in name order), keeping its times and recording.
    EXPECT_EQ(parse_file(other_guide("g1") / "guide.json"), *json::parse_json_value(kPrinterGuide));
    moved.erase("guide.json");
    expected.erase("guide.json");
    EXPECT_EQ(moved, expected);

    EXPECT_FALSE(stdfs::exists(guide_folder("g1")));
    const auto binned = names_in(library_folder() / ".trash");
    ASSERT_EQ(binned.size(), 1u);
    EXPECT_TRUE(stdfs::exists(library_folder() / ".trash" / binned[0] / "drafts" / "d1.json"));

    // Moved back into a library that has a g1 by now: a fresh id.
    add_guide("g1");
    const std::string back = answered_id(carry("library_move_guide", "lib2", "lib1"));
    EXPECT_TRUE(library::testing::is_hex_id(back)) << back;
    EXPECT_EQ(parse_file(guide_folder(back) / "guide.json")["id"], json::Value(back));
    EXPECT_FALSE(stdfs::exists(other_guide("g1")));
}

TEST_F(LibraryCopyMoveTest, AMoveWithinOneFolderChangesNothing) {
    add_listed_library("lib3", library_folder().string() + "/");
    const auto before = files_below(library_folder());
    for (const char* to : {"lib1", "lib3"}) {
        SCOPED_TRACE(to);
        EXPECT_EQ(answered_id(carry("library_move_guide", "lib1", to)), "g1");
    }
    EXPECT_EQ(files_below(library_folder()), before);
    EXPECT_FALSE(stdfs::exists(library_folder() / ".trash"));
}

TEST_F(LibraryCopyMoveTest, AnotherRunsLockStopsAMoveButNotACopy) {
    write_lock("g1", foreign_lock("Bob"));
    expect_error(carry("library_move_guide", "lib1", "lib2"), "lockLost",
                 "Bob is editing this guide now, so this change wasn't saved here.");
    EXPECT_EQ(names_in(other_ / "guides"), std::vector<std::string>{});
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "guide.json"));
    EXPECT_EQ(answered_id(carry("library_copy_guide", "lib1", "lib2")), "g1");
}

TEST_F(LibraryCopyMoveTest, RefusedGuidesWriteNothing) {
    struct Case {
        std::string name;
        std::string guide_json;
        std::string_view code;
        std::string_view message;
    };
    const Case cases[] = {
        {"newer", R"({"formatVersion": 2, "id": "g1"})", "newerFormat",
         "This guide was made by a newer version of Pavix."},
        {"text version", R"({"formatVersion": "1", "id": "g1"})", "invalidRequest",
         "The guide has no valid formatVersion."},
        {"no version", R"({"id": "g1"})", "invalidRequest", "The guide has no valid formatVersion."},
        {"no object", "[1]", "invalidRequest", "The guide has no valid formatVersion."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(guide_folder("g1") / "guide.json", c.guide_json);
        for (const char* command : {"library_copy_guide", "library_move_guide"}) {
            expect_error(carry(command, "lib1", "lib2"), c.code, c.message);
        }
        EXPECT_EQ(names_in(other_ / "guides"), std::vector<std::string>{});
    }
    expect_error(carry("library_copy_guide", "lib1", "lib2", "g2"), "guideNotFound",
                 "The guide was not found. It may have been moved or deleted.");
    expect_error(carry("library_move_guide", "lib1", "lib9"), "libraryNotFound",
                 "That library isn't in your list of libraries.");
}

TEST_F(LibraryCopyMoveTest, AFailedPictureCopyLeavesNoStagingFolder) {
    for (const char* command : {"library_copy_guide", "library_move_guide"}) {
        SCOPED_TRACE(command);
        fs_.fail_nth(library::FsOp::copy, 2);  // the step goes first, then a picture
        const framework::Answer answer = carry(command, "lib1", "lib2");
        EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
        EXPECT_TRUE(answer.body.starts_with(R"({"code":"storageError")")) << answer.body;
        EXPECT_EQ(names_in(other_ / "guides"), std::vector<std::string>{});
        EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "guide.json"));
    }
}

TEST_F(LibraryCopyMoveTest, ASourceThatCannotGoToTheBinLeavesTheGuideInBoth) {
    ASSERT_EQ(call("library_list_trash", R"({"libraryId":"lib1"})").kind, framework::Answer::Kind::value);
    // the original's half of the move, guide.json's and the copy's half's new
    // files, the staging folder, then the bin
    fs_.fail_nth(library::FsOp::rename, 5);
    const framework::Answer answer = carry("library_move_guide", "lib1", "lib2");
    EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
    const std::string message =
        "The guide was copied, but the original could not be moved to the bin: "
        "Pavix could not read or write the library: ";
    EXPECT_TRUE(answer.body.starts_with(fmt::format(R"({{"code":"moveIncomplete","message":"{})", message)))
        << answer.body;
    EXPECT_TRUE(stdfs::exists(other_guide("g1") / "guide.json"));
    EXPECT_TRUE(stdfs::exists(guide_folder("g1") / "guide.json"));
    // As answered: no later run moves the original to the bin after all.
    EXPECT_FALSE(stdfs::exists(other_guide("g1") / ".after-commit.json"));
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / ".moving-out.json"));
    const auto lines = log_lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.starts_with("[ERROR][zuvrak_pavix_lib::library] Library operation failed: The guide was copied");
    }));
}

// Records planted in a shared library that name guides of the user's own
// library (a copy keeps its id there): listing the shared library leaves
// them where they are, open for editing or not, whatever writer a record
// claims, and the one open stays editable.
TEST_F(LibraryCopyMoveTest, ARecordPlantedInAnotherLibraryNeverReachesItsGuides) {
    add_guide("g2", R"({"formatVersion": 1, "id": "g2", "title": "Second"})");  // g1 is open here: this run's lock
    const std::string own = library::path_text(library_folder());
    const json::Value planted[] = {
        // As an earlier version of Pavix wrote its records.
        json::Object{{"action", "binTheSource"}, {"guideId", "g2"}, {"library", own}},
        // As this one does, its writer an earlier run of this very user.
        json::Object{{"action", "binTheSource"},
                     {"guideId", "g1"},
                     {"library", own},
                     {"move", "0123"},
                     {"stamp", "0000000000000000"},
                     {"name", std::string(kAuthor)},
                     {"pc", std::string(kComputer)},
                     {"session", std::string(32, '0')},
                     {"user", std::string(kAccount)}},
    };
    for (std::size_t i = 0; i < std::size(planted); ++i) {
        const std::string id = fmt::format("h{}", i + 1);
        write_text(other_guide(id) / "guide.json", fmt::format(R"({{"formatVersion": 1, "id": "{}"}})", id));
        write_text(other_guide(id) / ".after-commit.json", json::to_json_pretty(planted[i]));
    }
    ASSERT_EQ(call("library_list_guides", R"({"libraryId":"lib2"})").kind, framework::Answer::Kind::value);
    for (const char* id : {"g1", "g2"}) EXPECT_TRUE(stdfs::exists(guide_folder(id) / "guide.json")) << id;
    EXPECT_FALSE(stdfs::exists(library_folder() / ".trash"));
    expect_value(
        call("library_save_step",
             json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"step", library::testing::valid_step("s2")}}),
        "null");
}

// A move cut short by the quit once its copy is in place (it answers as
// done), the original then edited on another PC before the next start:
// whichever library that start lists first, the guide ends in one library,
// with the edit, where it was; left unedited, it ends in the target.
TEST_F(LibraryCopyMoveTest, AMoveCutAfterItsCommitIsMendedWhicheverLibraryIsListedFirst) {
    struct Case {
        const char* from;
        const char* to;
        bool edited;
        bool source_first;
    };
    const Case cases[] = {
        {"a1", "b1", true, true}, {"a2", "b2", true, false}, {"a3", "b3", false, true}, {"a4", "b4", false, false}};
    std::map<std::string, stdfs::path> folders;
    for (const Case& c : cases) {
        folders[c.from] = add_listed_library(c.from);
        folders[c.to] = add_listed_library(c.to);
    }
    library::LockService other(std::string(32, 'b'));
    const library::LockService next(std::string(32, 'e'));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.edited ? "edited, " : "unedited, ")
                                          << (c.source_first ? "source listed first" : "target listed first"));
        const stdfs::path original = folders[c.from] / "guides" / "g1";
        const stdfs::path copy = folders[c.to] / "guides" / "g1";
        library::testing::make_guide(folders[c.from], "g1", kPrinterGuide);
        write_text(original / "steps" / "s1.json", R"({"formatVersion": 1, "id": "s1"})");
        expect_value(call("library_open_for_editing",
                          json::Object{{"libraryId", c.from}, {"guideId", "g1"}, {"takeOver", false}}),
                     R"({"kind":"editing"})");

        library::testing::HookedFileSystem quitting(fs_);
        quitting.before_rename_no_replace = [](const library::Path& to) {
            if (to.parent_path().filename() != ".trash") return false;
            library::close_file_writes();
            return true;
        };
        managed_service().fs = &quitting;
        EXPECT_EQ(answered_id(carry("library_move_guide", c.from, c.to)), "g1");
        managed_service().fs = &fs_;
        library::reopen_file_writes_for_testing();
        ASSERT_TRUE(stdfs::exists(original / "guide.json"));
        ASSERT_TRUE(stdfs::exists(copy / "guide.json"));

        if (c.edited) {
            desktop_.set_environment("COMPUTERNAME", "LAPTOP-7");
            ASSERT_TRUE(open_guide_for_editing(managed_service(), *user_.cell, other, c.from, "g1", true));
            ASSERT_TRUE(save_step_work(managed_service(), other, c.from, "g1", library::testing::valid_step("e1")));
            ASSERT_TRUE(library::release_edit_lock(folders[c.from], "g1", other.session()));
            desktop_.set_environment("COMPUTERNAME", kComputer);
        }
        for (const char* id : c.source_first ? std::array{c.from, c.to} : std::array{c.to, c.from})
            ASSERT_TRUE(list_guides_work(managed_service(), id, &next)) << id;

        EXPECT_EQ(stdfs::exists(original / "guide.json"), c.edited);
        EXPECT_EQ(stdfs::exists(copy / "guide.json"), !c.edited);
        const stdfs::path bin = folders[c.from] / ".trash";
        EXPECT_EQ(stdfs::exists(bin) ? names_in(bin).size() : 0u, c.edited ? 0u : 1u);
        if (c.edited) {
            EXPECT_TRUE(stdfs::exists(original / "steps" / "e1.json"));
            EXPECT_FALSE(stdfs::exists(original / ".moving-out.json"));
        } else {
            EXPECT_FALSE(stdfs::exists(copy / ".after-commit.json"));
        }
    }
    const auto lines = log_lines();
    EXPECT_EQ(std::ranges::count(lines, std::string("[WARN][zuvrak_pavix_lib::library] The guide \"Printer\" was "
                                                    "changed after it was moved to another library, so the move was "
                                                    "undone: the guide stays where it was, with its changes.")),
              2);
}

}  // namespace
}  // namespace pavix::app
