#pragma once
// The typed guide document `GuideV1`, the content of a "guide.json", as it is
// read, checked and written where a guide leaves a library as a package or
// enters one from a package. Inside a library the store keeps the file as a
// plain JSON value.
//
// Members not in the record are dropped on reading, so a document read and
// written again holds exactly the record's members, in member order.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "pavix/json/record.h"
#include "pavix/json/value.h"
#include "pavix/library/schema/rich_text.h"

namespace pavix::library {

// The longest title, in UTF-16 units as the page counts it: the document
// check and every command that takes or makes a title hold to it.
inline constexpr std::size_t kMaxGuideTitleUnits = 300;

// The tone of the generated step wording.
enum class Tone { casual, plain, formal };

struct GuideV1 {
    std::string id;
    std::string title;
    std::string description;
    std::optional<RichNode> intro;
    std::optional<RichNode> outro;
    std::optional<std::string> brand_profile_id;
    std::vector<std::string> tags;
    std::string owner;
    std::optional<std::string> review_by;  // year-month-day, carried as text
    std::string created_at;
    std::string created_by;
    std::string updated_at;
    std::string updated_by;
    std::optional<std::string> recording_session_id;
    std::optional<std::string> language;
    // A word other than the three reads as absent, without a fault.
    std::optional<Tone> tone;
    std::optional<json::Value> translations;
    // Read but not judged here: callers decide what a version means.
    std::uint32_t format_version = 0;

    friend bool operator==(const GuideV1&, const GuideV1&) = default;
};

// The reading rules only: the JSON reader's message on failure.
[[nodiscard]] json::Read<GuideV1> read_guide_v1(const json::Value& value);

// Reads and checks a whole "guide.json". The answer holds the translations in
// their normalised form; a fault answers one message ("guide.json: missing
// field `owner`", "guide.json has an invalid id", "the guide intro don't
// start with a document node").
[[nodiscard]] std::expected<GuideV1, std::string> parse_guide_document(json::Value value);

// The bytes of a "guide.json": pretty JSON, members in member order, no line
// break after the final "}".
[[nodiscard]] std::string write_guide_document(const GuideV1& guide);

const json::Vocabulary<Tone>& json_vocabulary(std::type_identity<Tone>);
const json::Record<GuideV1>& json_record(std::type_identity<GuideV1>);

}  // namespace pavix::library
