#include "pavix/library/search/search_text.h"

#include "guides/guide_look.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"
#include "pavix/library/search/search.h"
#include "pavix/library/search/withhold.h"
#include "pavix/text/unicode.h"

namespace pavix::library {

namespace {

std::string_view text_member(const json::Value& object, std::string_view key) {
    if (const std::string* text = object[key].as_string()) return *text;
    return {};
}

std::string tags_text(const json::Value& guide) {
    std::string out;
    const json::Array* tags = guide["tags"].as_array();
    if (tags == nullptr) return out;
    bool first = true;
    for (const json::Value& tag : *tags) {
        const std::string* text = tag.as_string();
        if (text == nullptr) continue;
        if (!first) out += ' ';
        out += *text;
        first = false;
    }
    return out;
}

// The action text with the step's hidden value withheld; `action_text` stands
// in for the step's own "actionText" (a translated one, say).
std::string action_text_of(const json::Value& step, std::string_view action_text) {
    const bool shows_value = step["showValue"].as_bool() == true;
    if (!shows_value) {
        if (const json::Value* value = step.pointer("/textParts/value")) {
            if (const std::string* typed = value->as_string()) return withhold_typed_value(action_text, *typed);
        }
    }
    return std::string(action_text);
}

class FieldCollector {
public:
    explicit FieldCollector(std::vector<SearchField>& fields) : fields_(fields) {}

    void add(std::optional<std::uint64_t> step_number, std::string text) {
        if (text::is_blank(text)) return;
        fields_.push_back({.step_number = step_number, .text = std::move(text)});
    }
    void add(std::optional<std::uint64_t> step_number, std::string_view text) { add(step_number, std::string(text)); }
    void add_rich(std::optional<std::uint64_t> step_number, const json::Value& object, std::string_view key) {
        add(step_number, rich_text_search_text(object.find(key)));
    }

private:
    std::vector<SearchField>& fields_;
};

// Numbers the "interaction" steps, in step order, from 1.
class StepCounter {
public:
    std::optional<std::uint64_t> number_of(const json::Value& step) {
        if (step["kind"].as_str() != "interaction") return std::nullopt;
        return ++count_;
    }

private:
    std::uint64_t count_ = 0;
};

}  // namespace

void rich_text_plain_text(const json::Value& node, std::vector<std::string>& runs) {
    if (!node.is_object()) return;
    if (const std::string* text = node["text"].as_string()) runs.push_back(*text);
    if (const json::Array* content = node["content"].as_array()) {
        for (const json::Value& child : *content) rich_text_plain_text(child, runs);
    }
}

std::string rich_text_search_text(const json::Value* node) {
    if (node == nullptr) return {};
    std::vector<std::string> runs;
    rich_text_plain_text(*node, runs);
    std::string out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) out += ' ';
        out += runs[i];
    }
    return out;
}

std::string step_action_search_text(const json::Value& step) {
    return action_text_of(step, text_member(step, "actionText"));
}

std::vector<std::pair<std::string_view, const json::Value*>> collect_translation_texts(const json::Value& document) {
    std::vector<std::pair<std::string_view, const json::Value*>> entries;
    const json::Object* translations = document["translations"].as_object();
    if (translations == nullptr) return entries;
    // Objects keep their members in byte order of the keys already.
    for (const json::Member& member : *translations) entries.emplace_back(member.key, &member.value);
    return entries;
}

namespace {

// The search text of a guide whose guide.json reads as `read`, its steps
// from `load`.
template <class LoadSteps>
std::optional<GuideSearchText> search_text_of(const std::expected<json::Value, LibraryError>& read,
                                              std::string_view guide_id, LoadSteps load) {
    if (!read || !read->is_object()) return std::nullopt;
    const json::Value& guide = *read;
    if (const std::string* id = guide["id"].as_string(); id == nullptr || *id != guide_id) return std::nullopt;

    GuideSearchText out;
    const std::string title_line = std::string(text_member(guide, "title")) + ' ' + tags_text(guide) + ' ' +
                                   std::string(text_member(guide, "owner"));
    out.title = fold_search_text(title_line);

    const std::vector<json::Value> steps = load();
    FieldCollector fields(out.fields);
    fields.add(std::nullopt, text_member(guide, "description"));
    fields.add_rich(std::nullopt, guide, "intro");
    StepCounter counter;
    for (const json::Value& step : steps) {
        if (const auto number = counter.number_of(step)) {
            fields.add(number, step_action_search_text(step));
            fields.add_rich(number, step, "notes");
            if (const json::Value* code = step.pointer("/code/text")) {
                if (const std::string* text = code->as_string()) fields.add(number, std::string_view(*text));
            }
        } else {
            const json::Value& block = step["block"];
            fields.add(std::nullopt, text_member(block, "heading"));
            fields.add_rich(std::nullopt, block, "body");
        }
    }
    fields.add_rich(std::nullopt, guide, "outro");
    for (const auto& [language, entry] : collect_translation_texts(guide)) {
        fields.add(std::nullopt, text_member(*entry, "title"));
        fields.add(std::nullopt, text_member(*entry, "description"));
        fields.add_rich(std::nullopt, *entry, "intro");
        fields.add_rich(std::nullopt, *entry, "outro");
    }
    StepCounter translated_counter;
    for (const json::Value& step : steps) {
        const auto number = translated_counter.number_of(step);
        for (const auto& [language, entry] : collect_translation_texts(step)) {
            fields.add(number, action_text_of(step, text_member(*entry, "actionText")));
            fields.add_rich(number, *entry, "notes");
            fields.add(number, text_member(*entry, "heading"));
            fields.add_rich(number, *entry, "body");
        }
    }

    out.all = out.title;
    for (const SearchField& field : out.fields) {
        out.all += '\n';
        out.all += fold_search_text(field.text);
    }
    return out;
}

}  // namespace

std::optional<GuideSearchText> collect_guide_search_text(const Path& guide_folder, std::string_view guide_id,
                                                         FileSystem& fs) {
    return search_text_of(read_json_file(guide_folder / "guide.json", fs), guide_id,
                          [&] { return load_steps(guide_folder / "steps", fs); });
}

std::optional<GuideSearchText> collect_looked_search_text(const GuideLook& look, std::string_view guide_id,
                                                          FileSystem& fs) {
    return search_text_of(read_guide_document(look, fs), guide_id, [&] { return load_looked_steps(look, fs); });
}

}  // namespace pavix::library
