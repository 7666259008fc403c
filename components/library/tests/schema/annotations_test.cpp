#include "pavix/library/schema/annotations.h"

#include <gtest/gtest.h>

#include "support/schema_fixtures.h"

namespace pavix::library {
namespace {

using testing::compact;
using testing::error_of;
using testing::parse;

TEST(Annotations, ReadsTheTypeWhereverItStands) {
    // An arrow's other keys all sort before "type", so it is read last.
    const auto last = read_annotation(parse(R"({"to":[3,4],"from":[1,2],"colour":"red","type":"arrow"})"));
    ASSERT_TRUE(last.has_value()) << last.error().message;
    EXPECT_EQ(*last, Annotation(annotation::Arrow{{1, 2}, {3, 4}, AnnotationColour::red}));
    EXPECT_EQ(read_annotation(parse(R"(["arrow",[1,2],[3,4],"red"])")), last);
}

TEST(Annotations, DropsAColourItDoesNotKnow) {
    struct Case {
        std::string_view colour;
        std::optional<AnnotationColour> read;
    };
    const Case cases[] = {
        {R"("amber")", AnnotationColour::amber},
        {R"({"red":null})", AnnotationColour::red},
        {"null", std::nullopt},
        {R"("purple")", std::nullopt},
        {R"("Red")", std::nullopt},
        {"5", std::nullopt},
        {"[]", std::nullopt},
        {R"({"red":1})", std::nullopt},
        {R"({"red":null,"green":null})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        const auto read =
            read_annotation(parse(R"({"type":"box","x":1,"y":2,"w":3,"h":4,"colour":)" + std::string(c.colour) + "}"));
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(std::get<annotation::Rect>(*read).colour, c.read);
        const std::string written = compact(*read);
        if (c.read) {
            EXPECT_TRUE(written.ends_with(
                R"("h":4,"colour":")" +
                std::string(json_vocabulary(std::type_identity<AnnotationColour>{}).word(*c.read)) + "\"}"))
                << written;
        } else {
            EXPECT_EQ(written, R"({"type":"box","x":1,"y":2,"w":3,"h":4})");
        }
    }
}

TEST(Annotations, RefusesWithTheReadersMessage) {
    struct Case {
        std::string_view json;
        std::string_view message;
    };
    const Case cases[] = {
        {R"({"type":"label","x":1,"y":2})", "missing field `text`"},
        {R"({"type":"arrow","from":[1,2]})", "missing field `to`"},
        {R"({"type":"circle","x":1})", "unknown variant `circle`, expected one of `arrow`, `label`, `box`"},
        {R"({"type":5})", "invalid type: integer `5`, expected variant identifier"},
        {R"({"x":1,"y":2})", "missing field `type`"},
        {"[]", "missing field `type`"},
        {R"("box")", R"(invalid type: string "box", expected internally tagged enum Annotation)"},
        {R"({"type":"arrow","from":[1,2,3],"to":[1,2]})", "invalid length 3, expected 2 elements in sequence"},
        {R"({"type":"arrow","from":[1],"to":[1,2]})", "invalid length 1, expected an array of length 2"},
        {R"({"type":"arrow","from":"x","to":[1,2]})", R"(invalid type: string "x", expected an array of length 2)"},
        {R"({"type":"label","x":1,"y":2,"text":7})", "invalid type: integer `7`, expected a string"},
        {R"({"type":"box","x":"1","y":2,"w":3,"h":4})", R"(invalid type: string "1", expected a JSON number)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(error_of(read_annotation(parse(c.json))), c.message);
    }
    EXPECT_EQ(error_of(read_annotations(json::Value())), "invalid type: null, expected a sequence");
}

TEST(Annotations, WritesTheTypeFirstAndTheColourLast) {
    const auto read = read_annotations(parse(R"([
        {"type":"arrow","to":[30,40.0],"from":[10,-20],"colour":"white","note":"dropped"},
        ["label",5,6,"Click here"],
        ["box",1,2,3,4,"green"]])"));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    std::string out;
    json::Writer writer(out);
    writer.begin_object();
    json::write_member(writer, "annotations", *read);
    json::write_member(writer, "empty", std::vector<Annotation>{});
    writer.end_object();
    EXPECT_EQ(out, R"({
  "annotations": [
    {
      "type": "arrow",
      "from": [
        10,
        -20
      ],
      "to": [
        30,
        40.0
      ],
      "colour": "white"
    },
    {
      "type": "label",
      "x": 5,
      "y": 6,
      "text": "Click here"
    },
    {
      "type": "box",
      "x": 1,
      "y": 2,
      "w": 3,
      "h": 4,
      "colour": "green"
    }
  ],
  "empty": []
})");
}

}  // namespace
}  // namespace pavix::library
