#include "pavix/library/schema/rich_text.h"

#include "pavix/base/utf.h"
#include "pavix/text/unicode.h"

namespace pavix::library {

namespace {

constexpr std::size_t kMaxTextRun = 20'000;
constexpr std::size_t kMaxMarks = 10;
constexpr std::size_t kMaxChildren = 2'000;
constexpr std::size_t kMaxLinkTarget = 2'048;

// A kind that is no known word (another case, a number, a map) is a note:
// boxes from other versions of the page still show, as plain notes.
json::Read<std::optional<CalloutKind>> read_callout_kind(const json::Value& value) {
    if (value.is_null()) return std::nullopt;
    if (const std::string* word = value.as_string()) {
        if (const auto kind = json_vocabulary(std::type_identity<CalloutKind>{}).find(*word)) return kind;
    }
    return CalloutKind::note;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool has_control_character(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = base::decode_utf8(text, pos);
        if (!c || is_control(*c)) return true;
    }
    return false;
}

// What is wrong with a link target, in this order: its scheme, then its form
// (a web link's "//", control characters), then its length.
std::optional<std::string_view> link_fault(std::string_view href) {
    const std::string head = text::to_ascii_lower(href.substr(0, 8));
    const bool mail = head.starts_with("mailto:");
    const bool web = head.starts_with("http:") || head.starts_with("https:");
    if (!mail && !web) return kBadLink;
    if (web && !head.starts_with("http://") && !head.starts_with("https://")) return kLinkNotAWebAddress;
    if (has_control_character(href)) return mail ? kLinkNotAnEmailAddress : kLinkNotAWebAddress;
    if (!base::fits_utf16_units(href, kMaxLinkTarget)) return kLinkTooLong;
    return std::nullopt;
}

// The tests of one node, before its children.
std::optional<std::string_view> node_fault(const RichNode& node, bool is_root) {
    if (node.type == RichNodeType::doc && !is_root) return kNestedDocument;
    if (node.type == RichNodeType::text) {
        if (!node.text || node.content) return kTextNodeWithoutText;
        if (!base::fits_utf16_units(*node.text, kMaxTextRun)) return kTextRunTooLong;
    } else {
        if (node.text || node.marks) return kTextOnNonTextNode;
        if (node.type == RichNodeType::heading) {
            const auto level = node.attrs ? node.attrs->level : std::nullopt;
            if (!level || *level < 1 || *level > 3) return kHeadingWithoutLevel;
        }
    }
    if (node.marks && node.marks->size() > kMaxMarks) return kTooManyMarks;
    if (node.content && node.content->size() > kMaxChildren) return kTooManyChildren;
    if (node.marks) {
        for (const Mark& m : *node.marks) {
            const auto* link = std::get_if<mark::Link>(&m);
            if (!link) continue;
            if (const auto fault = link_fault(link->attrs.href)) return fault;
        }
    }
    if (node.type == RichNodeType::callout && node.content) {
        for (const RichNode& child : *node.content) {
            if (child.type == RichNodeType::heading || child.type == RichNodeType::callout) return kBoxInsideBox;
        }
    }
    return std::nullopt;
}

}  // namespace

const json::Vocabulary<RichNodeType>& json_vocabulary(std::type_identity<RichNodeType>) {
    static const json::Vocabulary<RichNodeType> words{
        {"doc", RichNodeType::doc},
        {"paragraph", RichNodeType::paragraph},
        {"text", RichNodeType::text},
        {"heading", RichNodeType::heading},
        {"bulletList", RichNodeType::bullet_list},
        {"orderedList", RichNodeType::ordered_list},
        {"listItem", RichNodeType::list_item},
        {"hardBreak", RichNodeType::hard_break},
        {"callout", RichNodeType::callout},
    };
    return words;
}

const json::Vocabulary<CalloutKind>& json_vocabulary(std::type_identity<CalloutKind>) {
    static const json::Vocabulary<CalloutKind> words{
        {"note", CalloutKind::note},
        {"tip", CalloutKind::tip},
        {"warning", CalloutKind::warning},
        {"important", CalloutKind::important},
    };
    return words;
}

const json::Record<NodeAttrs>& json_record(std::type_identity<NodeAttrs>) {
    using json::Output;
    static const json::Record<NodeAttrs> record(
        "NodeAttrs",
        {
            json::member("level", &NodeAttrs::level, {.output = Output::omit_when_absent}),
            json::member("start", &NodeAttrs::start, {.output = Output::omit_when_absent}),
            json::member("kind", &NodeAttrs::kind, {.output = Output::omit_when_absent, .read = &read_callout_kind}),
        });
    return record;
}

const json::Record<LinkAttrs>& json_record(std::type_identity<LinkAttrs>) {
    static const json::Record<LinkAttrs> record("LinkAttrs", {json::member("href", &LinkAttrs::href)});
    return record;
}

namespace mark {
const json::TaggedUnion<Mark>& json_tagged_union(std::type_identity<Mark>) {
    static const json::TaggedUnion<Mark> marks(
        "Mark", "type", json::tagged("bold", json::Record<Bold>::struct_variant("Mark::Bold", {})),
        json::tagged("italic", json::Record<Italic>::struct_variant("Mark::Italic", {})),
        json::tagged("link", json::Record<Link>::struct_variant("Mark::Link", {json::member("attrs", &Link::attrs)})));
    return marks;
}
}  // namespace mark

const json::Record<RichNode>& json_record(std::type_identity<RichNode>) {
    using json::Output;
    static const json::Record<RichNode> record(
        "RichNode", {
                        json::member("type", &RichNode::type),
                        json::member("attrs", &RichNode::attrs, {.output = Output::omit_when_absent}),
                        json::member("content", &RichNode::content, {.output = Output::omit_when_absent}),
                        json::member("text", &RichNode::text, {.output = Output::omit_when_absent}),
                        json::member("marks", &RichNode::marks, {.output = Output::omit_when_absent}),
                    });
    return record;
}

json::Read<RichNode> read_rich_node(const json::Value& value) { return json::read_value<RichNode>(value); }

void write_rich_node(const RichNode& node, json::Writer& writer) { json::write_value(writer, node); }

void write_rich_doc_member(json::Writer& writer, std::string_view name, const std::optional<RichNode>& document) {
    json::write_member(writer, name, document);
}

json::Value rich_node_to_json_value(const RichNode& node) { return json::to_value(node); }

std::optional<std::string_view> validate_rich_doc(const RichNode& root) {
    if (root.type != RichNodeType::doc) return kNotADocument;
    return validate_rich_node(root, true);
}

std::optional<std::string_view> validate_rich_node(const RichNode& node, bool is_root) {
    if (auto fault = node_fault(node, is_root)) return fault;
    if (node.content) {
        for (const RichNode& child : *node.content) {
            if (auto fault = validate_rich_node(child, false)) return fault;
        }
    }
    return std::nullopt;
}

}  // namespace pavix::library
