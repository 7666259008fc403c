#pragma once
// Rich-text documents: the node tree of the page's rich-text editor, as it
// stands in a guide's intro and outro, a step's notes, a block's body and
// their translations.
//
// Reading keeps only the members a node, its attributes and its marks have;
// anything else is dropped and never written again. Writing puts a node's
// members in the order type, attrs, content, text, marks and leaves absent
// ones out. Validation answers one fault text: a predicate that completes a
// sentence about the document ("don't start with a document node"), which the
// enclosing document prefixes with its own label.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "pavix/json/record.h"
#include "pavix/json/value.h"
#include "pavix/json/writer.h"

namespace pavix::library {

enum class RichNodeType { doc, paragraph, text, heading, bullet_list, ordered_list, list_item, hard_break, callout };

enum class CalloutKind { note, tip, warning, important };

struct NodeAttrs {
    std::optional<std::uint8_t> level;   // of a heading
    std::optional<std::uint32_t> start;  // first number of an ordered list
    // Of a coloured box. Reading never fails here: a kind it does not know
    // becomes note.
    std::optional<CalloutKind> kind;

    friend bool operator==(const NodeAttrs&, const NodeAttrs&) = default;
};

struct LinkAttrs {
    std::string href;

    friend bool operator==(const LinkAttrs&, const LinkAttrs&) = default;
};

// The formatting of a text run, tagged by its member "type".
namespace mark {
struct Bold {
    friend bool operator==(const Bold&, const Bold&) = default;
};
struct Italic {
    friend bool operator==(const Italic&, const Italic&) = default;
};
struct Link {
    LinkAttrs attrs;

    friend bool operator==(const Link&, const Link&) = default;
};
}  // namespace mark

using Mark = std::variant<mark::Bold, mark::Italic, mark::Link>;

// One node. An empty list or text is present, and validation treats it so.
struct RichNode {
    RichNodeType type = RichNodeType::doc;
    std::optional<NodeAttrs> attrs;
    std::optional<std::vector<RichNode>> content;
    std::optional<std::string> text;
    std::optional<std::vector<Mark>> marks;

    friend bool operator==(const RichNode&, const RichNode&) = default;
};

// Reads a node and, through `content`, its whole tree. Fails with the JSON
// reader's message ("missing field `type`", "unknown variant `x`, expected
// one of `doc`, ...", "invalid value: integer `300`, expected u8").
[[nodiscard]] json::Read<RichNode> read_rich_node(const json::Value& value);

// Appends the node as an object at the writer's current depth.
void write_rich_node(const RichNode& node, json::Writer& writer);

// Writes the member `name` of the open object: the document, or null.
void write_rich_doc_member(json::Writer& writer, std::string_view name, const std::optional<RichNode>& document);

// The node as a JSON value; its objects then hold their members in key order.
[[nodiscard]] json::Value rich_node_to_json_value(const RichNode& node);

// Nothing when the tree under `root` passes, else the fault text of the first
// failing test. The root must be a "doc".
[[nodiscard]] std::optional<std::string_view> validate_rich_doc(const RichNode& root);

// The node tests without the root test of validate_rich_doc: a "doc" that is
// not the root fails.
[[nodiscard]] std::optional<std::string_view> validate_rich_node(const RichNode& node, bool is_root);

// The fault texts, in the order of the tests.
inline constexpr std::string_view kNotADocument = "don't start with a document node";
inline constexpr std::string_view kNestedDocument = "contain a nested document";
inline constexpr std::string_view kTextNodeWithoutText = "contain a text node without text";
inline constexpr std::string_view kTextRunTooLong = "contain a run of text longer than 20,000 characters";
inline constexpr std::string_view kTextOnNonTextNode = "put text or formatting on a non-text node";
inline constexpr std::string_view kHeadingWithoutLevel = "contain a heading without a level from 1 to 3";
inline constexpr std::string_view kTooManyMarks = "put more than 10 kinds of formatting on one run of text";
inline constexpr std::string_view kTooManyChildren = "put more than 2,000 items in one place";
// A link's target must begin (ignoring case) with "http:", "https:" or
// "mailto:"; a web target must go on with "//"; no target may hold a control
// character (U+0000 to U+001F, U+007F to U+009F); and none may be longer than
// 2,048 UTF-16 units. The first of these that fails names the fault.
inline constexpr std::string_view kBadLink = "contain a link that isn't http, https or mailto";
inline constexpr std::string_view kLinkNotAWebAddress = "contain a link that isn't a web address";
inline constexpr std::string_view kLinkNotAnEmailAddress = "contain a link that isn't an email address";
inline constexpr std::string_view kLinkTooLong = "contain a link longer than 2,048 characters";
inline constexpr std::string_view kBoxInsideBox = "put a box or heading inside a coloured box";

// The reading and writing tables of the JSON kit, found by argument-dependent
// lookup; read_rich_node and write_rich_node are the usual way in.
const json::Vocabulary<RichNodeType>& json_vocabulary(std::type_identity<RichNodeType>);
const json::Vocabulary<CalloutKind>& json_vocabulary(std::type_identity<CalloutKind>);
const json::Record<NodeAttrs>& json_record(std::type_identity<NodeAttrs>);
const json::Record<LinkAttrs>& json_record(std::type_identity<LinkAttrs>);
const json::Record<RichNode>& json_record(std::type_identity<RichNode>);
namespace mark {
const json::TaggedUnion<Mark>& json_tagged_union(std::type_identity<Mark>);
}

}  // namespace pavix::library
