// A guide built from parts: the record and steps written unchanged, pictures
// of other libraries' guides under new ids, both forms of a picture entry,
// and every refusal made before anything is written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_fixture.h"

namespace pavix::app {
namespace {

using library::testing::names_in;
using library::testing::read_text;
using library::testing::valid_guide;
using library::testing::valid_step;
using library::testing::write_text;
using testing::LibraryTest;
namespace stdfs = std::filesystem;

json::Value parts_json(std::string_view text) { return *json::parse_json_value(text); }
json::Value steps_of(std::initializer_list<json::Value> steps) { return json::Array(steps); }

class LibraryFromPartsTest : public LibraryTest {
protected:
    LibraryFromPartsTest() {
        other_ = add_listed_library("lib2");
        const stdfs::path source = library::testing::make_guide(other_, "src");
        write_text(source / "media" / "p1.webp", "picture one");
        write_text(source / "media" / "p1.thumb.webp", "thumbnail one");
        write_text(source / "media" / "p2.webp", "picture two");
    }

    framework::Answer create(json::Value guide, json::Value steps, json::Value media,
                             std::string_view library_id = "lib1") {
        return call("library_create_from_parts", json::Object{{"libraryId", std::string(library_id)},
                                                              {"guide", std::move(guide)},
                                                              {"steps", std::move(steps)},
                                                              {"media", std::move(media)}});
    }
    [[nodiscard]] std::vector<std::string> guides() const { return names_in(library_folder() / "guides"); }

    stdfs::path other_;
};

TEST_F(LibraryFromPartsTest, WritesTheRecordAndStepsUnchangedAndThePicturesUnderTheirNewIds) {
    const json::Value record = valid_guide("new1", R"({"title": "Merged", "zeta": [1], "createdBy": "Bob"})");
    const framework::Answer answer = create(
        record,
        steps_of(
            {valid_step("s1", R"({"media": {"id": "n1"}, "sortKey": "b"})"), valid_step("s2", R"({"sortKey": "a"})")}),
        parts_json(R"([{"fromLibraryId": "lib2", "fromGuideId": "src", "mediaId": "p1", "newMediaId": "n1", "x": 0},
                       ["lib2", "src", "p2", "n2"]])"));
    expect_value(answer, R"({"id":"new1","title":"Merged","updatedAt":"","stepCount":2,"tags":[],"owner":"",)"
                         R"("reviewBy":null,"thumbnailMediaId":"n1","openComments":0})");
    const stdfs::path folder = guide_folder("new1");
    EXPECT_EQ(read_text(folder / "guide.json"), json::to_json_pretty(record));
    EXPECT_EQ(names_in(folder / "steps"), (std::vector<std::string>{"s1.json", "s2.json"}));
    EXPECT_EQ(library::testing::parse_file(folder / "steps" / "s2.json"), valid_step("s2", R"({"sortKey": "a"})"));
    EXPECT_EQ(names_in(folder / "media"), (std::vector<std::string>{"n1.thumb.webp", "n1.webp", "n2.webp"}));
    EXPECT_EQ(read_text(folder / "media" / "n1.thumb.webp"), "thumbnail one");
    EXPECT_EQ(read_text(folder / "media" / "n2.webp"), "picture two");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"guide.json", "media", "steps"}));
}

TEST_F(LibraryFromPartsTest, AnEmptyGuideGetsEmptyFolders) {
    expect_value(create(valid_guide("new1", R"({"title": ""})"), json::Array{}, json::Array{}),
                 R"({"id":"new1","title":"","updatedAt":"","stepCount":0,"tags":[],"owner":"",)"
                 R"("reviewBy":null,"thumbnailMediaId":null,"openComments":0})");
    EXPECT_EQ(names_in(guide_folder("new1") / "steps"), std::vector<std::string>{});
    EXPECT_EQ(names_in(guide_folder("new1") / "media"), std::vector<std::string>{});
}

TEST_F(LibraryFromPartsTest, ARepeatedNewMediaIdTakesPictureAndThumbnailFromItsLastEntry) {
    expect_value(create(valid_guide("new1", R"({"title": "T"})"), json::Array{},
                        parts_json(R"([["lib2", "src", "p1", "n1"], ["lib2", "src", "p2", "n1"]])")),
                 R"({"id":"new1","title":"T","updatedAt":"","stepCount":0,"tags":[],"owner":"",)"
                 R"("reviewBy":null,"thumbnailMediaId":null,"openComments":0})");
    EXPECT_EQ(names_in(guide_folder("new1") / "media"), std::vector<std::string>{"n1.webp"});
    EXPECT_EQ(read_text(guide_folder("new1") / "media" / "n1.webp"), "picture two");
}

TEST_F(LibraryFromPartsTest, PictureEntriesOfTheWrongShapeAreRefusedByTheFrame) {
    const std::string prefix = "invalid args `media` for command `library_create_from_parts`: ";
    const json::Value guide = parts_json(R"({"formatVersion": 1, "id": "new1"})");
    expect_text_error(create(guide, json::Array{}, parts_json(R"([["lib2", "src", "p1"]])")),
                      prefix + "invalid length 3, expected struct MediaFrom with 4 elements");
    expect_text_error(create(guide, json::Array{}, parts_json(R"([["lib2", "src", "p1", "n1", "x"]])")),
                      prefix + "invalid length 5, expected fewer elements in array");
    expect_text_error(create(guide, json::Array{}, parts_json(R"({"a": 1})")),
                      prefix + "invalid type: map, expected a sequence");
    EXPECT_EQ(guides(), std::vector<std::string>{});
}

TEST_F(LibraryFromPartsTest, RefusalsComeBeforeAnythingIsWritten) {
    add_guide("taken");
    const json::Value no_media = json::Array{};
    const json::Value one_step = steps_of({valid_step("s1")});
    const json::Value good = valid_guide("new1");
    struct Case {
        std::string name;
        json::Value guide;
        json::Value steps;
        json::Value media;
        std::string library_id;
        std::string_view code;
        std::string message;
    };
    const Case cases[] = {
        {"missing picture, unknown target", good, one_step, parts_json(R"([["lib2", "src", "p9", "n1"]])"), "nope",
         "imageNotFound", "The image was not found."},
        {"picture is a folder", good, one_step, parts_json(R"([["lib2", "src", "sub", "n1"]])"), "lib1",
         "imageNotFound", "The image was not found."},
        {"unlisted source library", good, one_step, parts_json(R"([["lib9", "src", "p1", "n1"]])"), "lib1",
         "libraryNotFound", "That library isn't in your list of libraries."},
        {"missing source guide", good, one_step, parts_json(R"([["lib2", "gone", "p1", "n1"]])"), "lib1",
         "guideNotFound", "The guide was not found. It may have been moved or deleted."},
        {"bad media id", good, one_step, parts_json(R"([["lib2", "src", "p.1", "n1"]])"), "lib1", "invalidId",
         "The image id is invalid."},
        {"bad new media id", good, one_step, parts_json(R"([["lib2", "src", "p1", "n/1"]])"), "lib1", "invalidId",
         "The image id is invalid."},
        {"record without id", parts_json(R"({"formatVersion": 1})"), one_step, no_media, "lib1", "invalidId",
         "The guide id is invalid."},
        {"record not an object", parts_json("[]"), one_step, no_media, "lib1", "invalidId", "The guide id is invalid."},
        {"newer record", parts_json(R"({"formatVersion": 2, "id": "new1"})"), one_step, no_media, "lib1", "newerFormat",
         "This guide was made by a newer version of Pavix."},
        {"taken id", valid_guide("taken"), one_step, no_media, "lib1", "guideExists",
         "A guide with this id already exists in the library."},
        {"step twice", good, steps_of({valid_step("s1"), valid_step("s1")}), no_media, "lib1", "invalidRequest",
         "The step s1 is in the guide twice."},
        {"record past a limit",
         valid_guide("new1", R"({"tags": ["a", "b"], "owner": ")" + std::string(201, 'o') + "\"}"), one_step, no_media,
         "lib1", "invalidRequest",
         "This change can't be saved because guide.json: the owner is longer than 200 characters."},
        {"step past a limit", good, steps_of({valid_step("s1", R"({"action": ")" + std::string(41, 'a') + "\"}")}),
         no_media, "lib1", "invalidRequest",
         "This change can't be saved because step s1 its action is longer than 40 characters."},
        {"step with a text version", good, parts_json(R"([{"formatVersion": "1", "id": "s1"}])"), no_media, "lib1",
         "invalidRequest", "The step has no valid formatVersion."},
        {"newer step", good, parts_json(R"([{"formatVersion": 2, "id": "s1"}])"), no_media, "lib1", "newerFormat",
         "This guide was made by a newer version of Pavix."},
        {"step without id", good, parts_json(R"([{"formatVersion": 1}])"), no_media, "lib1", "invalidId",
         "The step id is invalid."},
    };
    stdfs::create_directories(other_ / "guides" / "src" / "media" / "sub.webp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_error(create(c.guide, c.steps, c.media, c.library_id), c.code, c.message);
        EXPECT_EQ(guides(), std::vector<std::string>{"taken"});
    }
}

TEST_F(LibraryFromPartsTest, ARecordTooLargeToReadBackIsRefusedAsSavingRefusesIt) {
    json::Value guide = valid_guide("new1");
    guide.as_object()->insert_or_assign("pad", std::string(16'777'216, 'x'));
    expect_error(create(std::move(guide), json::Array{}, json::Array{}), "storageError", "file too large for a guide");
    EXPECT_EQ(guides(), std::vector<std::string>{});
}

TEST_F(LibraryFromPartsTest, AFailedCopyLeavesNoStagingFolder) {
    ASSERT_EQ(call("library_list_trash", R"({"libraryId":"lib1"})").kind, framework::Answer::Kind::value);
    fs_.fail_nth(library::FsOp::copy, 1);
    const framework::Answer answer =
        create(valid_guide("new1"), steps_of({valid_step("s1")}), parts_json(R"([["lib2", "src", "p1", "n1"]])"));
    EXPECT_EQ(answer.kind, framework::Answer::Kind::error_value) << answer.body;
    EXPECT_TRUE(answer.body.starts_with(R"({"code":"storageError")")) << answer.body;
    EXPECT_EQ(guides(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pavix::app
