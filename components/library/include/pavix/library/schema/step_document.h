#pragma once
// The typed step document `StepV1`, the content of one step file, as it is
// read, checked and written where a guide leaves a library as a package or
// enters one from a package. Inside a library the store keeps step files as
// plain JSON values.
//
// Members not in the record are dropped on reading, so a step read and
// written again holds exactly the record's members, in member order.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "pavix/json/record.h"
#include "pavix/json/value.h"
#include "pavix/library/schema/annotations.h"
#include "pavix/library/schema/content_records.h"
#include "pavix/library/schema/picture_records.h"
#include "pavix/library/schema/rich_text.h"

namespace pavix::library {

enum class StepKind { interaction, block };

struct StepV1 {
    std::string id;
    std::string sort_key;
    StepKind kind = StepKind::interaction;
    std::string action;       // the action word
    std::string action_text;  // the step's wording
    TextParts text_parts;
    bool show_value = false;
    bool text_edited = false;
    std::optional<RichNode> notes;
    std::optional<std::string> alt_text;
    StepContext context;
    json::Value target;  // the captured element details, unchanged; null when missing
    std::optional<Media> media;
    std::optional<Highlight> highlight;
    std::optional<Crop> crop;
    std::vector<Redaction> redactions;
    std::vector<Area> not_personal;
    std::vector<Annotation> annotations;
    std::optional<Block> block;
    std::optional<Code> code;
    std::string captured_at;
    std::string updated_at;
    std::string updated_by;
    // Read but not judged here: the import and the store judge the version.
    std::uint32_t format_version = 0;
    std::optional<bool> review_required;
    std::optional<Naming> naming;
    std::optional<json::Value> translations;

    friend bool operator==(const StepV1&, const StepV1&) = default;
};

// The reading rules only: the JSON reader's message on failure.
[[nodiscard]] json::Read<StepV1> read_step_v1(const json::Value& value);

// Reads and checks one step file. The answer holds the translations in their
// normalised form; a fault answers one message ("a step: missing field
// `sortKey`", "a step has an invalid id", "step s1 has more than 500 blurred
// areas").
[[nodiscard]] std::expected<StepV1, std::string> parse_step_document(json::Value value);

// The bytes of a step file: pretty JSON, members in member order, no line
// break after the final "}".
[[nodiscard]] std::string write_step_document(const StepV1& step);

const json::Vocabulary<StepKind>& json_vocabulary(std::type_identity<StepKind>);
const json::Record<StepV1>& json_record(std::type_identity<StepV1>);

}  // namespace pavix::library
