#pragma once
// The small records of a step that say what was done and said there: where
// (`StepContext`), the parts of its wording (`TextParts`), a content block
// (`Block`), a command or formula with its output (`Code`) and how the
// clicked thing got its name (`Naming`).
//
// Two readers are lenient on purpose, so that a step from a newer page still
// travels: a code language outside the known ten reads as "plain", and a
// naming that does not read or breaks its rules is dropped without a fault.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "pavix/json/record.h"
#include "pavix/json/value.h"
#include "pavix/library/schema/rich_text.h"

namespace pavix::library {

struct StepContext {
    std::optional<std::string> app;
    std::string window_title;

    friend bool operator==(const StepContext&, const StepContext&) = default;
};

struct TextParts {
    std::string verb;
    std::string target;
    std::string kind;
    std::optional<std::string> value;  // the typed value

    friend bool operator==(const TextParts&, const TextParts&) = default;
};

enum class BlockType { header, text, tip, callout, warning, alert };

struct Block {
    BlockType type = BlockType::text;
    std::string heading;
    std::optional<RichNode> body;

    friend bool operator==(const Block&, const Block&) = default;
};

struct Code {
    std::string text;
    std::string language;  // one of kCodeLanguages once read
    std::optional<std::string> output;
    bool output_shortened = false;  // output holds only part of what was printed

    friend bool operator==(const Code&, const Code&) = default;
};

struct Naming {
    std::string name;    // at most kMaxNamingName UTF-16 code units
    std::string kind;    // one of kNamingKinds
    std::string source;  // one of kNamingSources
    bool needs_review = false;

    friend bool operator==(const Naming&, const Naming&) = default;
};

inline constexpr std::string_view kCodeLanguages[] = {"powershell", "cmd", "bash", "excel", "python",
                                                      "javascript", "sql", "json", "xml",   "plain"};
inline constexpr std::string_view kNamingKinds[] = {
    "button",         "link",           "menuItem",      "tab",          "field",    "namedField", "textArea",
    "checkbox",       "radio",          "dropdown",      "switch",       "picture",  "listItem",   "closeButton",
    "minimiseButton", "maximiseButton", "restoreButton", "filterButton", "document", "inputPanel", "other"};
inline constexpr std::string_view kNamingSources[] = {"element",  "ancestor", "page", "taskbar",
                                                      "titleBar", "screen",   "menu", "window"};
inline constexpr std::size_t kMaxNamingName = 2000;

[[nodiscard]] json::Read<StepContext> read_step_context(const json::Value& value);
[[nodiscard]] json::Read<TextParts> read_text_parts(const json::Value& value);
// Null gives none.
[[nodiscard]] json::Read<std::optional<Block>> read_block(const json::Value& value);
[[nodiscard]] json::Read<std::optional<Code>> read_code(const json::Value& value);
// A JSON string; a text outside kCodeLanguages becomes "plain".
[[nodiscard]] json::Read<std::string> read_code_language(const json::Value& value);
// Never fails: null and every naming that does not read or keep its rules
// give none.
[[nodiscard]] json::Read<std::optional<Naming>> read_naming(const json::Value& value);

const json::Record<StepContext>& json_record(std::type_identity<StepContext>);
const json::Record<TextParts>& json_record(std::type_identity<TextParts>);
const json::Vocabulary<BlockType>& json_vocabulary(std::type_identity<BlockType>);
const json::Record<Block>& json_record(std::type_identity<Block>);
const json::Record<Code>& json_record(std::type_identity<Code>);
const json::Record<Naming>& json_record(std::type_identity<Naming>);

}  // namespace pavix::library
