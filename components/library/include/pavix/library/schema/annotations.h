#pragma once
// Annotations: the frames, labels and arrows drawn on a step's picture, a
// union tagged by the member "type" ("arrow", "label", "box").
//
// Numbers keep their kind and positions are percentages, as in the picture
// records. A colour the reader does not know is dropped, never a fault: the
// page draws an annotation without colour in the brand's accent colour.

#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "pavix/json/record.h"
#include "pavix/json/value.h"

namespace pavix::library {

enum class AnnotationColour { red, amber, green, black, white };

// [x, y]
using AnnotationPoint = std::array<json::Number, 2>;

namespace annotation {
struct Arrow {
    AnnotationPoint from;
    AnnotationPoint to;
    std::optional<AnnotationColour> colour;

    friend bool operator==(const Arrow&, const Arrow&) = default;
};
struct Label {
    json::Number x, y;
    std::string text;
    std::optional<AnnotationColour> colour;

    friend bool operator==(const Label&, const Label&) = default;
};
// Written with the type "box".
struct Rect {
    json::Number x, y, w, h;
    std::optional<AnnotationColour> colour;

    friend bool operator==(const Rect&, const Rect&) = default;
};
}  // namespace annotation

using Annotation = std::variant<annotation::Arrow, annotation::Label, annotation::Rect>;

// A JSON array of annotations; null and other types are refused.
[[nodiscard]] json::Read<std::vector<Annotation>> read_annotations(const json::Value& value);
[[nodiscard]] json::Read<Annotation> read_annotation(const json::Value& value);
// Exactly two numbers.
[[nodiscard]] json::Read<AnnotationPoint> read_point(const json::Value& value);
// The colour, or none for null, for an absent member and for anything that
// names no colour.
[[nodiscard]] json::Read<std::optional<AnnotationColour>> read_annotation_colour(const json::Value& value);

const json::Vocabulary<AnnotationColour>& json_vocabulary(std::type_identity<AnnotationColour>);
namespace annotation {
const json::TaggedUnion<Annotation>& json_tagged_union(std::type_identity<Annotation>);
}

}  // namespace pavix::library
