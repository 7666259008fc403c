// Drafts and the guide's side files through the dispatcher: one draft per
// run, the list's order and what it skips, refusals that write nothing, bad
// ids, and the history and password lock written whole (or removed), each
// whoever holds the guide's edit lock, with failed and oversized writes
// leaving the old file.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "library_fixture.h"
#include "pavix/json/write.h"
#include "pavix/library/json_files.h"
#include "tests/support/file_tree.h"

namespace pavix::app {
namespace {

using library::testing::valid_guide;
using library::testing::valid_step;
using testing::LibraryTest;
using testing::tree_of;
namespace stdfs = std::filesystem;

class LibraryDraftsTest : public LibraryTest {
protected:
    LibraryDraftsTest() { add_guide("g1"); }

    framework::Answer save_draft(json::Value draft, std::string_view guide_id = "g1") {
        return call(
            "library_save_draft",
            json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}, {"draft", std::move(draft)}});
    }
    framework::Answer list_drafts() { return call("library_list_drafts", R"({"libraryId":"lib1","guideId":"g1"})"); }
    framework::Answer discard(std::string_view draft_id) {
        return call("library_discard_draft",
                    json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"draftId", std::string(draft_id)}});
    }
    framework::Answer write_history(json::Value history, std::string_view guide_id = "g1") {
        return call(
            "library_write_guide_history",
            json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}, {"history", std::move(history)}});
    }
    framework::Answer write_lock_file(json::Value lock, std::string_view guide_id = "g1") {
        return call("library_write_guide_lock",
                    json::Object{{"libraryId", "lib1"}, {"guideId", std::string(guide_id)}, {"lock", std::move(lock)}});
    }
    [[nodiscard]] static json::Value parsed(std::string_view text) { return *json::parse_json_value(text); }
    // A draft of whole documents: the guide with `members` over it, and `steps`.
    [[nodiscard]] static json::Value draft_of(std::string_view members = {}, json::Array steps = {}) {
        return json::Object{{"guide", valid_guide("g1", members)}, {"steps", std::move(steps)}};
    }
    [[nodiscard]] stdfs::path drafts() const { return guide_folder("g1") / "drafts"; }
    [[nodiscard]] stdfs::path own_draft() const { return drafts() / (std::string(kSession) + ".json"); }
};

TEST_F(LibraryDraftsTest, ARunKeepsOneDraftAndOtherRunsDraftsStayBeside) {
    json::Value first = draft_of();
    first.as_object()->insert_or_assign("other", 1);
    expect_value(save_draft(std::move(first)), "null");
    expect_value(save_draft(draft_of(R"({"title": "T"})", {valid_step("s1"), valid_step("s2")})), "null");
    EXPECT_EQ(library::testing::names_in(drafts()), std::vector<std::string>{std::string(kSession) + ".json"});
    const json::Value stored = library::testing::parse_file(own_draft());
    const std::string at(stored["at"].as_str().value_or(""));
    EXPECT_FALSE(at.empty());
    EXPECT_EQ(stored, json::Value(json::Object{{"at", at},
                                               {"by", "Ann Example"},
                                               {"guide", valid_guide("g1", R"({"title": "T"})")},
                                               {"id", std::string(kSession)},
                                               {"steps", json::Array{valid_step("s1"), valid_step("s2")}}}));
    EXPECT_TRUE(read_file(own_draft()).starts_with("{\n  \"at\": "));

    library::testing::write_text(drafts() / "b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0.json",
                                 R"({"id": "b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0", "by": "Bob",)"
                                 R"( "at": "2020-01-01T00:00:00.000Z", "steps": [1, 2, 3]})");
    // Not drafts: a capital extension, a missing "at", steps that are no array.
    library::testing::write_text(drafts() / "x.JSON", R"({"id": "x", "by": "B", "at": "A", "steps": []})");
    library::testing::write_text(drafts() / "y.json", R"({"id": "y", "by": "B", "steps": []})");
    library::testing::write_text(drafts() / "z.json", R"({"id": "z", "by": "B", "at": "A", "steps": {}})");
    expect_value(list_drafts(), fmt::format(R"([{{"id":"b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0","by":"Bob",)"
                                            R"("at":"2020-01-01T00:00:00.000Z","stepCount":3}},)"
                                            R"({{"id":"{}","by":"Ann Example","at":"{}","stepCount":2}}])",
                                            kSession, at));

    expect_value(discard("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0"), "null");  // any run's
    expect_value(discard("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0"), "null");  // already gone
    EXPECT_FALSE(stdfs::exists(drafts() / "b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0.json"));
}

TEST_F(LibraryDraftsTest, ADraftWithoutItsGuideAndStepsIsRefusedAndNothingWritten) {
    for (const char* draft : {R"({"steps": []})", R"({"guide": {}, "steps": {}})", R"({"guide": [], "steps": []})",
                              R"({"guide": {}})", "[]", "null"}) {
        SCOPED_TRACE(draft);
        expect_error(save_draft(parsed(draft)), "invalidRequest", "A draft needs the guide and its steps.");
    }
    EXPECT_FALSE(stdfs::exists(drafts()));
    expect_error(save_draft(parsed(R"({"guide": {}, "steps": []})"), "nope"), "guideNotFound",
                 "The guide was not found. It may have been moved or deleted.");
    EXPECT_FALSE(stdfs::exists(drafts()));
    for (const std::string& id : {std::string(".."), std::string(), std::string(129, 'a')}) {
        SCOPED_TRACE(id);
        expect_error(discard(id), "invalidId", "The draft id is invalid.");
    }
    expect_value(list_drafts(), "[]");
}

// A draft keeps what the guide's checks refused; only turning it into a guide
// holds it to them, and a refused copy leaves the draft where it was.
TEST_F(LibraryDraftsTest, DraftsAreKeptAsSentAndOnlyTheCopyChecksThem) {
    add_guide("g1", json::to_json_pretty(valid_guide("g1")));  // a whole record, for the copy to start from
    const std::string long_title(400, 't');
    const std::string label =
        R"({"annotations": [{"type": "label", "x": 1, "y": 1, "text": ")" + std::string(501, 'l') + "\"}]}";
    struct Case {
        const char* name;
        json::Value draft;
        std::size_t steps;
        std::string copy_title;  // the title the copy is asked for
        const char* code;
        std::string refusal;
    };
    const Case cases[] = {
        {"bare", parsed(R"({"guide": {}, "steps": []})"), 0, "Copy", "invalidRequest",
         "The guide has no valid formatVersion."},
        {"long title", draft_of(R"({"title": ")" + long_title + "\"}", {valid_step("s1")}), 1, long_title,
         "invalidRequest", "Enter a title of up to 300 characters."},
        {"long label", draft_of({}, {valid_step("s1", label), valid_step("s2")}), 2, "Copy", "invalidRequest",
         "This change can't be saved because step s1 a label is longer than 500 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each the run's first draft of the guide.
        expect_value(discard(kSession), "null");
        expect_value(save_draft(c.draft), "null");
        const json::Value stored = library::testing::parse_file(own_draft());
        EXPECT_EQ(json::to_json_compact(stored["guide"]), json::to_json_compact(c.draft["guide"]));
        EXPECT_EQ(json::to_json_compact(stored["steps"]), json::to_json_compact(c.draft["steps"]));
        const std::string at(stored["at"].as_str().value_or(""));
        const std::string listed =
            fmt::format(R"([{{"id":"{}","by":"Ann Example","at":"{}","stepCount":{}}}])", kSession, at, c.steps);
        expect_value(list_drafts(), listed);

        const std::string before = read_file(own_draft());
        expect_error(call("library_draft_to_copy", json::Object{{"libraryId", "lib1"},
                                                                {"guideId", "g1"},
                                                                {"draftId", std::string(kSession)},
                                                                {"title", c.copy_title}}),
                     c.code, c.refusal);
        EXPECT_EQ(read_file(own_draft()), before);
        expect_value(list_drafts(), listed);
        EXPECT_EQ(library::testing::names_in(library_folder() / "guides"), std::vector<std::string>{"g1"});
    }
    // The copy takes the title it is given, so the draft's own long title is
    // no obstacle to it.
    expect_value(discard(kSession), "null");
    expect_value(save_draft(cases[1].draft), "null");
    const framework::Answer copied = call(
        "library_draft_to_copy",
        json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"draftId", std::string(kSession)}, {"title", "Copy"}});
    ASSERT_EQ(copied.kind, framework::Answer::Kind::value) << copied.body;
    EXPECT_NE(copied.body.find(R"("title":"Copy")"), std::string::npos) << copied.body;
    EXPECT_FALSE(stdfs::exists(own_draft()));
}

// The editor keeps a draft, takes the guide back and shows it as on disk,
// then keeps another: the run's one draft holds the words of both, and of
// the guide what changed since only as it is now.
TEST_F(LibraryDraftsTest, ALaterDraftOfTheRunCarriesTheEarlierOnesWords) {
    add_guide("g1", json::to_json_pretty(valid_guide("g1")));
    const auto step = [](std::string_view id, std::string_view text) {
        return valid_step(id, fmt::format(R"({{"sortKey": "{}", "actionText": "{}"}})", id, text));
    };
    const auto on_disk = [&](std::string_view id, std::string_view text) {
        add_step("g1", id, json::to_json_pretty(step(id, text)));
    };
    const auto own_steps = [&] { return json::to_json_compact(library::testing::parse_file(own_draft())["steps"]); };
    on_disk("s1", "Open");
    on_disk("s2", "Type");
    on_disk("s3", "Close");
    expect_value(save_draft(draft_of({}, {step("s1", "WORD-A"), step("s2", "Type"), step("s3", "Close")})), "null");
    on_disk("s3", "Close, theirs");  // another PC's, while it held the guide
    expect_value(save_draft(draft_of(R"({"title": "Title B"})",
                                     {step("s1", "Open"), step("s2", "WORD-B"), step("s3", "Close, theirs")})),
                 "null");
    EXPECT_EQ(library::testing::names_in(drafts()), std::vector<std::string>{std::string(kSession) + ".json"});
    EXPECT_EQ(library::testing::parse_file(own_draft())["guide"], valid_guide("g1", R"({"title": "Title B"})"));
    EXPECT_EQ(own_steps(), json::to_json_compact(
                               json::Array{step("s1", "WORD-A"), step("s2", "WORD-B"), step("s3", "Close, theirs")}));

    // A draft file changed behind the run's back: what it holds unlike the
    // guide now is kept, whatever its base was.
    json::Value changed = library::testing::parse_file(own_draft());
    changed.as_object()->insert_or_assign("steps", json::Array{step("s1", "WORD-C"), step("s3", "Close")});
    library::testing::write_text(own_draft(), json::to_json_pretty(changed));
    expect_value(save_draft(draft_of({}, {step("s1", "Open"), step("s2", "Type"), step("s3", "Close, theirs")})),
                 "null");
    EXPECT_EQ(own_steps(), json::to_json_compact(json::Array{step("s1", "WORD-C"), step("s3", "Close")}));

    // One that cannot be read is left as it was, and the save fails.
    const std::string before = read_file(own_draft());
    fs_.fail_every(library::FsOp::read);
    const framework::Answer refused = save_draft(draft_of({}, {step("s1", "WORD-D")}));
    fs_.clear_faults();
    expect_error(refused, "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(read_file(own_draft()), before);
}

TEST_F(LibraryDraftsTest, DraftsWorkUnderAForeignLockAndAFailedOrOversizedWriteKeepsTheOldOne) {
    write_lock("g1", foreign_lock());
    expect_value(save_draft(draft_of(R"({"v": 1})")), "null");
    const std::string before = read_file(own_draft());

    fs_.fail_nth(library::FsOp::rename, 1);
    expect_error(save_draft(draft_of(R"({"v": 2})")), "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(read_file(own_draft()), before);

    // A draft the list could never read back.
    json::Value big = draft_of();
    big.as_object()->insert_or_assign(
        "guide", library::testing::document_with(json::to_json_compact(valid_guide("g1")),
                                                 "{\"text\":\"" + std::string(library::kJsonFileLimit, 'a') + "\"}"));
    expect_error(save_draft(std::move(big)), "storageError", "file too large for a guide");
    EXPECT_EQ(read_file(own_draft()), before);
    EXPECT_EQ(library::testing::names_in(drafts()), std::vector<std::string>{std::string(kSession) + ".json"});
}

TEST_F(LibraryDraftsTest, TheHistoryMustBeAnObjectAndIsStoredSorted) {
    for (const char* history : {"[]", R"("text")", "null"}) {
        SCOPED_TRACE(history);
        expect_error(write_history(parsed(history)), "invalidRequest", "That isn't a guide history.");
        expect_error(write_history(parsed(history), "a.b"), "invalidRequest", "That isn't a guide history.");
    }
    expect_error(write_history(parsed("{}"), "a.b"), "invalidId", "The guide id is invalid.");
    expect_error(write_history(parsed("{}"), "nope"), "guideNotFound",
                 "The guide was not found. It may have been moved or deleted.");
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / "history.json"));

    expect_value(write_history(parsed(R"({"z": 1, "a": [true]})")), "null");
    EXPECT_EQ(read_file(guide_folder("g1") / "history.json"), "{\n  \"a\": [\n    true\n  ],\n  \"z\": 1\n}");
    expect_value(call("library_guide_meta", R"({"libraryId":"lib1","guideId":"g1"})"),
                 R"({"lock":null,"history":{"a":[true],"z":1}})");
    expect_value(write_history(parsed("{}")), "null");
    EXPECT_EQ(read_file(guide_folder("g1") / "history.json"), "{}");
}

TEST_F(LibraryDraftsTest, ALockNeedsATextPasswordAndNullRemovesIt) {
    expect_error(write_lock_file(parsed("5"), "a.b"), "invalidId", "The guide id is invalid.");
    for (const char* lock : {R"({"password": 5})", "{}", R"(["password"])", R"("password")", "true"}) {
        SCOPED_TRACE(lock);
        expect_error(write_lock_file(parsed(lock)), "invalidRequest", "That isn't a guide lock.");
    }
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / "password-lock.json"));

    expect_value(write_lock_file(parsed(R"({"password": "", "locked": {"by": "Ann", "at": "t"}})")), "null");
    expect_value(call("library_list_guides", R"({"libraryId":"lib1"})"),
                 R"([{"id":"g1","title":"Untitled guide","updatedAt":"","stepCount":0,"tags":[],"owner":"",)"
                 R"("reviewBy":null,"thumbnailMediaId":null,"openComments":0,"locked":{"by":"Ann","at":"t"}}])");
    expect_value(write_lock_file(json::Value(nullptr)), "null");
    EXPECT_FALSE(stdfs::exists(guide_folder("g1") / "password-lock.json"));
    expect_value(call("library_write_guide_lock", R"({"libraryId":"lib1","guideId":"g1"})"), "null");  // none left
    const framework::Answer listed = call("library_list_guides", R"({"libraryId":"lib1"})");
    EXPECT_EQ(listed.body.find("locked"), std::string::npos) << listed.body;
    expect_value(call("library_guide_meta", R"({"libraryId":"lib1","guideId":"g1"})"),
                 R"({"lock":null,"history":null})");
}

TEST_F(LibraryDraftsTest, SideFilesAreWrittenUnderAForeignLockAndFailuresKeepTheOldFile) {
    write_lock("g1", foreign_lock());
    expect_value(write_history(parsed(R"({"v": 1})")), "null");
    expect_value(write_lock_file(parsed(R"({"password": "x"})")), "null");
    const auto before = tree_of(guide_folder("g1"));

    fs_.fail_nth(library::FsOp::rename, 1);
    expect_error(write_history(parsed(R"({"v": 2})")), "storageError", "Input/output error (os error 5)");
    fs_.fail_nth(library::FsOp::rename, 1);
    expect_error(write_lock_file(parsed(R"({"password": "y"})")), "storageError", "Input/output error (os error 5)");
    fs_.fail_nth(library::FsOp::remove, 1);
    expect_error(write_lock_file(json::Value(nullptr)), "storageError", "Input/output error (os error 5)");
    EXPECT_EQ(tree_of(guide_folder("g1")), before);

    // Files they could never be read back from: 262,144 bytes is the most, pretty-printed.
    const std::string filler(library::kSmallJsonFileLimit - std::string_view("{\n  \"v\": \"\"\n}").size(), 'a');
    expect_value(write_history(json::Object{{"v", filler}}), "null");
    expect_error(write_history(json::Object{{"v", filler + "a"}}), "storageError", "file too large for a guide");
    expect_error(write_lock_file(json::Object{{"password", filler}, {"x", 1}}), "storageError",
                 "file too large for a guide");
    EXPECT_EQ(read_file(guide_folder("g1") / "password-lock.json"), "{\n  \"password\": \"x\"\n}");
    EXPECT_EQ(read_file(guide_folder("g1") / "history.json").size(), library::kSmallJsonFileLimit);
}

}  // namespace
}  // namespace pavix::app
