#include "pavix/library/schema/picture_records.h"

#include <gtest/gtest.h>

#include "support/schema_fixtures.h"

namespace pavix::library {
namespace {

using testing::compact;
using testing::error_of;
using testing::parse;

TEST(PictureRecords, ReadsAnEmptyMediaAsNothingAndWritesItsMembersAsNull) {
    const auto media = read_media(parse(R"({"notifications":[],"label":"dropped"})"));
    ASSERT_TRUE(media.has_value()) << media.error().message;
    ASSERT_TRUE(media->has_value());
    EXPECT_EQ(**media, Media{});
    EXPECT_EQ(compact(**media), R"({"id":null,"width":null,"height":null,"scale":null,"captureRect":null})");

    const auto none = read_media(json::Value());
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST(PictureRecords, KeepsEachNumberInTheKindItWasReadIn) {
    const auto media = read_media(parse(R"({"id":"m1","width":1920,"height":1080.0,"scale":1.25,
        "captureRect":[-5,0,1e3,250],"notifications":[{"x":12,"y":12.0,"w":0,"h":-0.5}]})"));
    ASSERT_TRUE(media.has_value()) << media.error().message;
    EXPECT_EQ(compact(*media),
              R"({"id":"m1","width":1920,"height":1080.0,"scale":1.25,"captureRect":[-5,0,1000.0,250],)"
              R"("notifications":[{"x":12,"y":12.0,"w":0,"h":-0.5}]})");
}

TEST(PictureRecords, RefusesWithTheReadersMessage) {
    struct Case {
        std::string_view name;
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"notifications null", error_of(read_media(parse(R"({"notifications":null})"))),
         "invalid type: null, expected a sequence"},
        {"width as text", error_of(read_media(parse(R"({"width":"10"})"))),
         R"(invalid type: string "10", expected a JSON number)"},
        {"id as number", error_of(read_media(parse(R"({"id":5})"))), "invalid type: integer `5`, expected a string"},
        {"media as text", error_of(read_media(parse(R"("m1")"))),
         R"(invalid type: string "m1", expected struct Media)"},
        {"capture rect of 3", error_of(read_capture_rect(parse("[1,2,3]"))),
         "invalid length 3, expected an array of length 4"},
        {"capture rect of 5", error_of(read_capture_rect(parse("[1,2,3,4,5]"))),
         "invalid length 5, expected fewer elements in array"},
        {"capture rect as map", error_of(read_capture_rect(parse("{}"))),
         "invalid type: map, expected an array of length 4"},
        {"shape in capitals", error_of(read_highlight(parse(R"({"shape":"Box","x":1,"y":1,"w":1,"h":1})"))),
         "unknown variant `Box`, expected `circle` or `box`"},
        {"shape as empty map", error_of(read_highlight(parse(R"({"shape":{}})"))),
         "invalid value: map, expected map with a single key"},
        {"shape map with a value", error_of(read_highlight(parse(R"({"shape":{"box":1}})"))),
         "invalid type: integer `1`, expected unit"},
        {"shape as number", error_of(read_highlight(parse(R"({"shape":1})"))),
         "invalid type: integer `1`, expected string or map"},
        {"highlight without w and h", error_of(read_highlight(parse(R"({"shape":"box","x":1,"y":1})"))),
         "missing field `w`"},
        {"crop without source", error_of(read_crop(parse(R"({"x":1,"y":1,"w":1,"h":1})"))), "missing field `source`"},
        {"unknown crop source", error_of(read_crop(parse(R"({"x":1,"y":1,"w":1,"h":1,"source":"user"})"))),
         "unknown variant `user`, expected `auto` or `manual`"},
        {"redactions null", error_of(read_redactions(json::Value())), "invalid type: null, expected a sequence"},
        {"second redaction bad", error_of(read_redactions(parse(R"([[1,2,3,4,"manual"],[1,2,3,4,"auto"]])"))),
         "unknown variant `auto`, expected `manual` or `suggested`"},
        {"area as text", error_of(read_areas(parse(R"(["a"])"))), R"(invalid type: string "a", expected struct Area)"},
        {"media array of 4", error_of(read_media(parse("[null,null,null,null]"))),
         "invalid length 4, expected struct Media with 6 elements"},
        {"media array of 7", error_of(read_media(parse("[null,null,null,null,null,[],1]"))),
         "invalid length 7, expected fewer elements in array"},
        {"area array of 3", error_of(read_areas(parse("[[1,2,3]]"))),
         "invalid length 3, expected struct Area with 4 elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, c.expected);
    }
}

TEST(PictureRecords, ReadsArrayAndOneKeyMapFormsAndWritesObjects) {
    const auto highlight = read_highlight(parse(R"([{"circle":null},10,20.5,30,40])"));
    ASSERT_TRUE(highlight.has_value()) << highlight.error().message;
    EXPECT_EQ(compact(*highlight), R"({"shape":"circle","x":10,"y":20.5,"w":30,"h":40})");

    const auto crop = read_crop(parse(R"({"source":"auto","h":4,"w":3,"y":2,"x":1})"));
    ASSERT_TRUE(crop.has_value()) << crop.error().message;
    EXPECT_EQ(compact(*crop), R"({"x":1,"y":2,"w":3,"h":4,"source":"auto"})");

    const auto redactions =
        read_redactions(parse(R"([{"x":1,"y":2,"w":3,"h":4,"source":"suggested","label":"card"}])"));
    ASSERT_TRUE(redactions.has_value()) << redactions.error().message;
    EXPECT_EQ(compact(*redactions), R"([{"x":1,"y":2,"w":3,"h":4,"source":"suggested"}])");

    // The notification areas may be left off the end of the array form.
    const auto media = read_media(parse(R"(["m1",null,null,1,[0,0,800,600]])"));
    ASSERT_TRUE(media.has_value()) << media.error().message;
    EXPECT_EQ(compact(*media), R"({"id":"m1","width":null,"height":null,"scale":1,"captureRect":[0,0,800,600]})");
}

}  // namespace
}  // namespace pavix::library
