// Duplicating a guide and turning a draft into a guide of its own: what the
// new guide holds, the checks, and that a failed draft leaves no new guide
// and the draft where it was.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "library_fixture.h"

namespace pavix::app {
namespace {

using library::testing::names_in;
using library::testing::parse_file;
using library::testing::valid_guide;
using library::testing::valid_step;
using library::testing::write_text;
using testing::LibraryTest;
namespace stdfs = std::filesystem;

constexpr std::string_view kClockTime = "2024-03-01T00:00:00.000Z";

// Every file below a folder with its content.
std::map<std::string, std::string> duplicate_test_files(const stdfs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : stdfs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[stdfs::relative(entry.path(), folder).string()] = library::testing::read_text(entry.path());
    }
    return files;
}

class LibraryDuplicateTest : public LibraryTest {
protected:
    LibraryDuplicateTest() {
        add_guide("g1", R"({"createdAt": "2024-01-01T08:00:00.000Z", "createdBy": "Ann Example",
                            "formatVersion": 1, "id": "g1", "recordingSessionId": "rec1", "title": "Printer",
                            "updatedAt": "2024-01-02T08:00:00.000Z", "x-newer": 5})");
        add_step("g1", "s1", R"({"formatVersion": 1, "id": "s1", "media": {"id": "m1"}})");
        write_text(guide_folder("g1") / "media" / "m1.webp", "picture");
        write_text(guide_folder("g1") / "media" / "m1.thumb.webp", "thumbnail");
        write_text(guide_folder("g1") / "versions" / "v1" / "version.json", "{}");
        write_text(guide_folder("g1") / "comments" / "c1.json", "{}");
        write_text(guide_folder("g1") / "history.json", "{}");
        write_text(guide_folder("g1") / "password-lock.json", "{}");
    }

    framework::Answer duplicate(std::string_view title) {
        return call("library_duplicate_guide",
                    json::Object{{"libraryId", "lib1"}, {"guideId", "g1"}, {"title", std::string(title)}});
    }
    framework::Answer to_copy(std::string_view draft_id, std::string_view title = "Copy title") {
        return call("library_draft_to_copy", json::Object{{"libraryId", "lib1"},
                                                          {"guideId", "g1"},
                                                          {"draftId", std::string(draft_id)},
                                                          {"title", std::string(title)}});
    }
    // A draft as library_save_draft stores it.
    stdfs::path write_draft(std::string_view guide_json, std::string_view steps_json) {
        const stdfs::path file = guide_folder("g1") / "drafts" / (std::string(kSession) + ".json");
        write_text(file, fmt::format(R"({{"at": "2024-02-29T10:00:00.000Z", "by": "Ann Example", "guide": {},
                                          "id": "{}", "steps": {}}})",
                                     guide_json, kSession, steps_json));
        return file;
    }
    [[nodiscard]] std::vector<std::string> guide_ids() const { return names_in(library_folder() / "guides"); }
    // The one guide besides g1.
    [[nodiscard]] std::string new_guide_id() const {
        for (const std::string& id : guide_ids())
            if (id != "g1") return id;
        return {};
    }
};

TEST_F(LibraryDuplicateTest, ADuplicateHasAFreshIdTheNewTitleAndOnlyTheStepsAndPictures) {
    const auto source = duplicate_test_files(guide_folder("g1"));
    const framework::Answer answer = duplicate("   ");
    const std::string id = new_guide_id();
    ASSERT_TRUE(library::testing::is_hex_id(id)) << id;
    expect_value(answer,
                 fmt::format(R"({{"id":"{}","title":"Untitled guide","updatedAt":"{}","stepCount":1,)"
                             R"("tags":[],"owner":"","reviewBy":null,"thumbnailMediaId":"m1","openComments":0}})",
                             id, kClockTime));
    EXPECT_EQ(parse_file(guide_folder(id) / "guide.json"),
              *json::parse_json_value(fmt::format(R"({{"createdAt": "{0}", "createdBy": "Ann Example",
                                                       "formatVersion": 1, "id": "{1}", "title": "Untitled guide",
                                                       "updatedAt": "{0}", "x-newer": 5}})",
                                                  kClockTime, id)));
    EXPECT_EQ(names_in(guide_folder(id)), (std::vector<std::string>{"guide.json", "media", "steps"}));
    EXPECT_EQ(names_in(guide_folder(id) / "media"), (std::vector<std::string>{"m1.thumb.webp", "m1.webp"}));
    EXPECT_EQ(duplicate_test_files(guide_folder("g1")), source);

    expect_error(duplicate(std::string(301, 'x')), "invalidRequest", "Enter a title of up to 300 characters.");
    EXPECT_EQ(guide_ids().size(), 2u);
}

TEST_F(LibraryDuplicateTest, ADraftBecomesAGuideOfItsOwnAndIsUsedUp) {
    const stdfs::path draft =
        write_draft(json::to_json_compact(valid_guide("g1", R"({"createdBy": "Bob", "description": "Draft text",
            "recordingSessionId": "rec2", "tags": ["a"], "title": "Draft title", "updatedAt": "2024-02-29T10:00:00.000Z"})")),
                    json::to_json_compact(json::Array{valid_step("s2", R"({"x-note": "first", "x-kept": 1})"),
                                                      valid_step("s2", R"({"x-note": "second"})"), valid_step("s3")}));
    auto saved = duplicate_test_files(guide_folder("g1"));
    saved.erase("drafts/" + std::string(kSession) + ".json");

    const framework::Answer answer = to_copy(std::string(kSession), "  Copy title ");
    const std::string id = new_guide_id();
    ASSERT_TRUE(library::testing::is_hex_id(id)) << id;
    expect_value(answer,
                 fmt::format(R"({{"id":"{}","title":"Copy title","updatedAt":"{}","stepCount":2,)"
                             R"("tags":["a"],"owner":"","reviewBy":null,"thumbnailMediaId":null,"openComments":0}})",
                             id, kClockTime));
    // The draft's record, the saved guide's author and unknown members, the new id, title and times.
    EXPECT_EQ(parse_file(guide_folder(id) / "guide.json"),
              valid_guide(id, fmt::format(R"({{"createdAt": "{0}", "createdBy": "Ann Example",
                                               "description": "Draft text", "tags": ["a"], "title": "Copy title",
                                               "updatedAt": "{0}", "x-newer": 5}})",
                                          kClockTime)));
    // The draft's steps only; a second s2 replaced the first as saving it again would.
    EXPECT_EQ(names_in(guide_folder(id) / "steps"), (std::vector<std::string>{"s2.json", "s3.json"}));
    EXPECT_EQ(parse_file(guide_folder(id) / "steps" / "s2.json"),
              valid_step("s2", R"({"x-note": "second", "x-kept": 1})"));
    EXPECT_EQ(names_in(guide_folder(id) / "media"), (std::vector<std::string>{"m1.thumb.webp", "m1.webp"}));
    EXPECT_EQ(names_in(guide_folder(id)), (std::vector<std::string>{"guide.json", "media", "steps"}));

    EXPECT_FALSE(stdfs::exists(draft));
    EXPECT_EQ(duplicate_test_files(guide_folder("g1")), saved);
}

TEST_F(LibraryDuplicateTest, AFailedDraftLeavesNoNewGuideAndTheDraftInPlace) {
    struct Case {
        std::string name;
        std::string guide_json;
        std::string steps_json;
        std::function<void()> arm;
        std::string_view code;
        std::string message;  // empty: the operating system's text
    };
    const std::string record = json::to_json_compact(valid_guide("g1", R"({"title": "Draft"})"));
    const Case cases[] = {
        {"no guide", "null", "[]", {}, "invalidRequest", "The draft has no guide."},
        {"newer record",
         R"({"formatVersion": 2})",
         "[]",
         {},
         "newerFormat",
         "This guide was made by a newer version of Pavix."},
        {"record without version", "{}", "[]", {}, "invalidRequest", "The guide has no valid formatVersion."},
        {"step without id", record, R"([{"formatVersion": 1}])", {}, "invalidId", "The step id is invalid."},
        {"step with a text version",
         record,
         R"([{"formatVersion": "1", "id": "s2"}])",
         {},
         "invalidRequest",
         "The step has no valid formatVersion."},
        {"step past a limit",
         record,
         json::to_json_compact(json::Array{valid_step("s2", R"({"action": ")" + std::string(41, 'a') + "\"}")}),
         {},
         "invalidRequest",
         "This change can't be saved because step s2 its action is longer than 40 characters."},
        {"record past a limit",
         json::to_json_compact(valid_guide("g1", R"({"tags": ["a", "b"], "owner": ")" + std::string(201, 'o') + "\"}")),
         "[]",
         {},
         "invalidRequest",
         "This change can't be saved because guide.json: the owner is longer than 200 characters."},
        {"picture not copied", record, "[]", [&] { fs_.fail_nth(library::FsOp::copy, 1); }, "storageError", ""},
        {"draft not deleted", record, "[]", [&] { fs_.fail_nth(library::FsOp::remove, 1); }, "storageError", ""},
    };
    ASSERT_EQ(call("library_list_trash", R"({"libraryId":"lib1"})").kind, framework::Answer::Kind::value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const stdfs::path draft = write_draft(c.guide_json, c.steps_json);
        const std::string draft_text = library::testing::read_text(draft);
        if (c.arm) c.arm();
        const framework::Answer answer = to_copy(std::string(kSession));
        if (c.message.empty()) {
            EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
            EXPECT_TRUE(answer.body.starts_with(fmt::format(R"({{"code":"{}")", c.code))) << answer.body;
        } else {
            expect_error(answer, c.code, c.message);
        }
        fs_.clear_faults();
        EXPECT_EQ(guide_ids(), std::vector<std::string>{"g1"});
        EXPECT_EQ(library::testing::read_text(draft), draft_text);
    }
}

TEST_F(LibraryDuplicateTest, DraftIdsAreCheckedAndAMissingDraftIsAStorageError) {
    for (const char* id : {"a/b", "a\\b", "a.b", "..", ""}) {
        SCOPED_TRACE(id);
        expect_error(to_copy(id), "invalidId", "The draft id is invalid.");
    }
    const framework::Answer missing = to_copy("d404");
    EXPECT_EQ(missing.kind, framework::Answer::Kind::error_value) << missing.body;
    EXPECT_TRUE(missing.body.starts_with(R"({"code":"storageError")")) << missing.body;
    expect_error(call("library_draft_to_copy", R"({"libraryId":"lib1","guideId":"g2","draftId":"d1","title":"t"})"),
                 "guideNotFound", "The guide was not found. It may have been moved or deleted.");
    EXPECT_EQ(guide_ids(), std::vector<std::string>{"g1"});
}

}  // namespace
}  // namespace pavix::app
