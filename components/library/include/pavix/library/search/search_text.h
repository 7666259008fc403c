#pragma once
// The searchable text of one guide, extracted from its folder: the title
// line, every other text with the step it belongs to, and the folded whole
// that guide search matches against.
//
// Documents are read as plain JSON values, without the typed checks of a
// package: a member that is missing or of another type contributes nothing.
// Typed values that a step keeps hidden are withheld before they can be found.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"

namespace pavix::library {

struct SearchField {
    // The 1-based position of the step among the guide's "interaction"
    // steps; none for the guide's own texts and for steps of another kind.
    std::optional<std::uint64_t> step_number;
    std::string text;  // as stored: not folded, not trimmed

    friend bool operator==(const SearchField&, const SearchField&) = default;
};

// Read-only once built; searches share it with the cache.
struct GuideSearchText {
    std::string title;                // folded "{title} {tags} {owner}"
    std::vector<SearchField> fields;  // in reading order (see collect_guide_search_text)
    std::string all;                  // title, then a line feed and each folded field text

    friend bool operator==(const GuideSearchText&, const GuideSearchText&) = default;
};

// The search text of the guide in `guide_folder`, or none when its
// "guide.json" cannot be read, is no object, or has an "id" other than
// `guide_id`. Fields, each only when not blank, in this order: the guide's
// description and intro; for each step (in step order) its action text, notes
// and code text (an "interaction" step, numbered), or its block heading and
// body (any other kind); the guide's outro; the guide's translated title,
// description, intro and outro per language; each step's translated action
// text, notes, heading and body per language. Languages in byte order of
// their codes. Never fails otherwise; nothing is logged.
[[nodiscard]] std::optional<GuideSearchText> collect_guide_search_text(const Path& guide_folder,
                                                                       std::string_view guide_id,
                                                                       FileSystem& fs = default_file_system());

// Appends the runs of a rich-text node: its "text" when a string, then those
// of each node in its "content" array, so runs come in document order.
void rich_text_plain_text(const json::Value& node, std::vector<std::string>& runs);

// The runs of a rich-text document joined with single spaces; empty for none.
[[nodiscard]] std::string rich_text_search_text(const json::Value* node);

// The step's "actionText" (empty when not a string), with the step's typed
// value ("/textParts/value") withheld unless "showValue" is true.
[[nodiscard]] std::string step_action_search_text(const json::Value& step);

// A document's translation entries (language code, entry) in byte order of
// the codes; none when "translations" is not a non-empty object.
[[nodiscard]] std::vector<std::pair<std::string_view, const json::Value*>> collect_translation_texts(
    const json::Value& document);

}  // namespace pavix::library
