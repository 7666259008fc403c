#pragma once
// The picture of a step and the marks on it other than annotations: `Media`,
// `Highlight`, `Crop`, `Redaction` and `Area`.
//
// Positions are percentages of the picture's width and height. Every number
// keeps the kind it was read in (50 stays 50, 50.0 stays 50.0) and is never
// clamped here: the consumers normalise what they need. The readers check
// form only; counts and the picture id rule are checked with the step.

#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "pavix/json/record.h"
#include "pavix/json/value.h"

namespace pavix::library {

enum class HighlightShape { circle, box };
enum class CropSource { automatic, manual };
enum class RedactionSource { manual, suggested };

struct Area {
    json::Number x, y, w, h;

    friend bool operator==(const Area&, const Area&) = default;
};

struct Media {
    std::optional<std::string> id;
    std::optional<json::Number> width;
    std::optional<json::Number> height;
    std::optional<json::Number> scale;  // display scale of the screen; 1 for a picture from a file
    // [left, top, right, bottom] in screen pixels; none for a picture from a file.
    std::optional<std::array<json::Number, 4>> capture_rect;
    std::vector<Area> notifications;  // areas covered by notification pop-ups

    friend bool operator==(const Media&, const Media&) = default;
};

struct Highlight {
    HighlightShape shape = HighlightShape::box;
    json::Number x, y, w, h;

    friend bool operator==(const Highlight&, const Highlight&) = default;
};

struct Crop {
    json::Number x, y, w, h;
    CropSource source = CropSource::automatic;

    friend bool operator==(const Crop&, const Crop&) = default;
};

struct Redaction {
    json::Number x, y, w, h;
    RedactionSource source = RedactionSource::manual;

    friend bool operator==(const Redaction&, const Redaction&) = default;
};

// Null gives none for the optional step members.
[[nodiscard]] json::Read<std::optional<Media>> read_media(const json::Value& value);
[[nodiscard]] json::Read<std::optional<Highlight>> read_highlight(const json::Value& value);
[[nodiscard]] json::Read<std::optional<Crop>> read_crop(const json::Value& value);
// Lists must be arrays; null is refused ("expected a sequence").
[[nodiscard]] json::Read<std::vector<Redaction>> read_redactions(const json::Value& value);
[[nodiscard]] json::Read<std::vector<Area>> read_areas(const json::Value& value);
// Exactly four numbers, or null for none.
[[nodiscard]] json::Read<std::optional<std::array<json::Number, 4>>> read_capture_rect(const json::Value& value);

const json::Vocabulary<HighlightShape>& json_vocabulary(std::type_identity<HighlightShape>);
const json::Vocabulary<CropSource>& json_vocabulary(std::type_identity<CropSource>);
const json::Vocabulary<RedactionSource>& json_vocabulary(std::type_identity<RedactionSource>);
const json::Record<Area>& json_record(std::type_identity<Area>);
const json::Record<Media>& json_record(std::type_identity<Media>);
const json::Record<Highlight>& json_record(std::type_identity<Highlight>);
const json::Record<Crop>& json_record(std::type_identity<Crop>);
const json::Record<Redaction>& json_record(std::type_identity<Redaction>);

}  // namespace pavix::library
