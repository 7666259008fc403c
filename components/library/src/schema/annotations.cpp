#include "pavix/library/schema/annotations.h"

namespace pavix::library {

namespace {

// Optional everywhere, and it may be left off the end of the array form.
template <class A>
json::MemberDesc<A> colour_member() {
    return json::member("colour", &A::colour,
                        {.presence = json::Presence::defaulted,
                         .output = json::Output::omit_when_absent,
                         .read = &read_annotation_colour});
}

}  // namespace

const json::Vocabulary<AnnotationColour>& json_vocabulary(std::type_identity<AnnotationColour>) {
    static const json::Vocabulary<AnnotationColour> words{
        {"red", AnnotationColour::red},     {"amber", AnnotationColour::amber}, {"green", AnnotationColour::green},
        {"black", AnnotationColour::black}, {"white", AnnotationColour::white},
    };
    return words;
}

namespace annotation {
const json::TaggedUnion<Annotation>& json_tagged_union(std::type_identity<Annotation>) {
    static const json::TaggedUnion<Annotation> kinds(
        "Annotation", "type",
        json::tagged("arrow",
                     json::Record<Arrow>::struct_variant("Annotation::Arrow",
                                                         {
                                                             json::member("from", &Arrow::from, {.read = &read_point}),
                                                             json::member("to", &Arrow::to, {.read = &read_point}),
                                                             colour_member<Arrow>(),
                                                         })),
        json::tagged("label", json::Record<Label>::struct_variant("Annotation::Label",
                                                                  {
                                                                      json::member("x", &Label::x),
                                                                      json::member("y", &Label::y),
                                                                      json::member("text", &Label::text),
                                                                      colour_member<Label>(),
                                                                  })),
        json::tagged("box", json::Record<Rect>::struct_variant("Annotation::Rect", {
                                                                                       json::member("x", &Rect::x),
                                                                                       json::member("y", &Rect::y),
                                                                                       json::member("w", &Rect::w),
                                                                                       json::member("h", &Rect::h),
                                                                                       colour_member<Rect>(),
                                                                                   })));
    return kinds;
}
}  // namespace annotation

json::Read<std::vector<Annotation>> read_annotations(const json::Value& value) {
    return json::read_value<std::vector<Annotation>>(value);
}

json::Read<Annotation> read_annotation(const json::Value& value) { return json::read_value<Annotation>(value); }

json::Read<AnnotationPoint> read_point(const json::Value& value) {
    // Annotations are read the way a tagged union reads its buffered members,
    // where an array that runs long is named by the count it should have had.
    return json::read_fixed_array<json::Number, 2>(value, &json::Codec<json::Number>::read,
                                                   json::elements_in_sequence(2));
}

json::Read<std::optional<AnnotationColour>> read_annotation_colour(const json::Value& value) {
    if (value.is_null()) return std::nullopt;
    auto colour = json::read_value<AnnotationColour>(value);
    if (!colour) return std::nullopt;
    return *colour;
}

}  // namespace pavix::library
