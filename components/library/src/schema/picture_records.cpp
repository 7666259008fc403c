#include "pavix/library/schema/picture_records.h"

namespace pavix::library {

const json::Vocabulary<HighlightShape>& json_vocabulary(std::type_identity<HighlightShape>) {
    static const json::Vocabulary<HighlightShape> words{{"circle", HighlightShape::circle},
                                                        {"box", HighlightShape::box}};
    return words;
}

const json::Vocabulary<CropSource>& json_vocabulary(std::type_identity<CropSource>) {
    static const json::Vocabulary<CropSource> words{{"auto", CropSource::automatic}, {"manual", CropSource::manual}};
    return words;
}

const json::Vocabulary<RedactionSource>& json_vocabulary(std::type_identity<RedactionSource>) {
    static const json::Vocabulary<RedactionSource> words{{"manual", RedactionSource::manual},
                                                         {"suggested", RedactionSource::suggested}};
    return words;
}

const json::Record<Area>& json_record(std::type_identity<Area>) {
    static const json::Record<Area> record("Area", {
                                                       json::member("x", &Area::x),
                                                       json::member("y", &Area::y),
                                                       json::member("w", &Area::w),
                                                       json::member("h", &Area::h),
                                                   });
    return record;
}

const json::Record<Media>& json_record(std::type_identity<Media>) {
    using json::Output;
    using json::Presence;
    static const json::Record<Media> record(
        "Media", {
                     json::member("id", &Media::id),
                     json::member("width", &Media::width),
                     json::member("height", &Media::height),
                     json::member("scale", &Media::scale),
                     json::member("captureRect", &Media::capture_rect),
                     json::member("notifications", &Media::notifications,
                                  {.presence = Presence::defaulted, .output = Output::omit_when_empty}),
                 });
    return record;
}

const json::Record<Highlight>& json_record(std::type_identity<Highlight>) {
    static const json::Record<Highlight> record("Highlight", {
                                                                 json::member("shape", &Highlight::shape),
                                                                 json::member("x", &Highlight::x),
                                                                 json::member("y", &Highlight::y),
                                                                 json::member("w", &Highlight::w),
                                                                 json::member("h", &Highlight::h),
                                                             });
    return record;
}

const json::Record<Crop>& json_record(std::type_identity<Crop>) {
    static const json::Record<Crop> record("Crop", {
                                                       json::member("x", &Crop::x),
                                                       json::member("y", &Crop::y),
                                                       json::member("w", &Crop::w),
                                                       json::member("h", &Crop::h),
                                                       json::member("source", &Crop::source),
                                                   });
    return record;
}

const json::Record<Redaction>& json_record(std::type_identity<Redaction>) {
    static const json::Record<Redaction> record("Redaction", {
                                                                 json::member("x", &Redaction::x),
                                                                 json::member("y", &Redaction::y),
                                                                 json::member("w", &Redaction::w),
                                                                 json::member("h", &Redaction::h),
                                                                 json::member("source", &Redaction::source),
                                                             });
    return record;
}

json::Read<std::optional<Media>> read_media(const json::Value& value) {
    return json::read_value<std::optional<Media>>(value);
}
json::Read<std::optional<Highlight>> read_highlight(const json::Value& value) {
    return json::read_value<std::optional<Highlight>>(value);
}
json::Read<std::optional<Crop>> read_crop(const json::Value& value) {
    return json::read_value<std::optional<Crop>>(value);
}
json::Read<std::vector<Redaction>> read_redactions(const json::Value& value) {
    return json::read_value<std::vector<Redaction>>(value);
}
json::Read<std::vector<Area>> read_areas(const json::Value& value) {
    return json::read_value<std::vector<Area>>(value);
}
json::Read<std::optional<std::array<json::Number, 4>>> read_capture_rect(const json::Value& value) {
    return json::read_value<std::optional<std::array<json::Number, 4>>>(value);
}

}  // namespace pavix::library
