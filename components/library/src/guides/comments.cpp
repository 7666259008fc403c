#include "pavix/library/guides/comments.h"

#include <algorithm>

#include "pavix/base/keyed_hash.h"
#include "pavix/base/utf.h"
#include "pavix/json/read.h"
#include "pavix/json/writer.h"
#include "pavix/library/json_files.h"
#include "util/file_names.h"

namespace pavix::library {

namespace {

std::optional<CommentAction> action_from_text(std::string_view text) {
    if (text == "comment") return CommentAction::comment;
    if (text == "resolve") return CommentAction::resolve;
    if (text == "reopen") return CommentAction::reopen;
    return std::nullopt;
}

std::string_view action_text(CommentAction action) {
    switch (action) {
        case CommentAction::comment:
            return "comment";
        case CommentAction::resolve:
            return "resolve";
        case CommentAction::reopen:
            break;
    }
    return "reopen";
}

// A member that must be a string when present: absent → `fallback` (nothing
// when the member is required), present but not a string → refused.
struct TextMember {
    bool ok = true;
    std::optional<std::string> value;
};

TextMember text_member(const json::Object& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (member == nullptr) return {};
    if (const std::string* text = member->as_string()) return {.ok = true, .value = *text};
    return {.ok = false, .value = {}};
}

// thread and stepId: a string, or null / absent for "none".
TextMember nullable_text_member(const json::Object& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (member == nullptr || member->is_null()) return {};
    return text_member(object, key);
}

bool entry_order(const Entry& a, const Entry& b) {
    if (a.at != b.at) return a.at < b.at;
    return a.id < b.id;
}

bool is_mine(const std::string& by, const std::string& pc, const CommentViewer& viewer) {
    return by == viewer.name && pc == viewer.pc;
}

}  // namespace

std::optional<Entry> comment_entry_from_json(const json::Value& value) {
    const json::Object* object = value.as_object();
    if (object == nullptr) return std::nullopt;

    const json::Value* version = object->find("formatVersion");
    const auto number = version != nullptr ? version->as_u64() : std::nullopt;
    if (!number || *number > UINT32_MAX) return std::nullopt;

    const TextMember id = text_member(*object, "id");
    const TextMember action = text_member(*object, "action");
    const TextMember thread = nullable_text_member(*object, "thread");
    const TextMember step_id = nullable_text_member(*object, "stepId");
    const TextMember text = text_member(*object, "text");
    const TextMember by = text_member(*object, "by");
    const TextMember pc = text_member(*object, "pc");
    const TextMember at = text_member(*object, "at");
    for (const TextMember* member : {&id, &action, &thread, &step_id, &text, &by, &pc, &at}) {
        if (!member->ok) return std::nullopt;
    }
    if (!id.value || !action.value || !by.value || !at.value) return std::nullopt;
    const auto parsed_action = action_from_text(*action.value);
    if (!parsed_action) return std::nullopt;

    return Entry{.format_version = static_cast<std::uint32_t>(*number),
                 .id = *id.value,
                 .action = *parsed_action,
                 .thread = thread.value,
                 .step_id = step_id.value,
                 .text = text.value.value_or(""),
                 .by = *by.value,
                 .pc = pc.value.value_or(""),
                 .at = *at.value};
}

std::string comment_entry_json(const Entry& entry) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    json::serialize_format_version_member(w, entry.format_version);
    w.key("id").string(entry.id);
    w.key("action").string(action_text(entry.action));
    json::write_member(w, "thread", entry.thread);  // null when absent
    json::write_member(w, "stepId", entry.step_id);
    w.key("text").string(entry.text);
    w.key("by").string(entry.by);
    w.key("pc").string(entry.pc);
    w.key("at").string(entry.at);
    w.end_object();
    return out;
}

std::optional<Entry> next_comment_entry(FolderCursor& cursor, FileSystem& fs) {
    while (const auto* listed = cursor.next()) {
        if (!*listed) continue;
        const std::string name = base::utf8_lossy((*listed)->name);
        if (!name.ends_with(kJsonSuffix)) continue;
        const auto value = read_json_file(cursor.folder() / (*listed)->name, fs);
        if (!value) continue;
        auto entry = comment_entry_from_json(*value);
        if (!entry) continue;
        // A file copied under another name is not that entry.
        if (entry->id != std::string_view(name).substr(0, name.size() - kJsonSuffix.size())) continue;
        return entry;
    }
    return std::nullopt;
}

std::vector<Entry> read_comment_log(const Path& comments_folder, FileSystem& fs) {
    std::vector<Entry> log;
    auto cursor = FolderCursor::open(comments_folder, fs);
    if (!cursor) return log;
    while (auto entry = next_comment_entry(*cursor, fs)) log.push_back(std::move(*entry));
    std::stable_sort(log.begin(), log.end(), entry_order);
    return log;
}

std::vector<CommentThread> build_comment_threads(std::span<const Entry> log, const CommentViewer& viewer) {
    std::vector<CommentThread> threads;
    base::KeyedMap<std::string_view, std::size_t> first_opener;  // id → index in threads
    for (const Entry& entry : log) {
        if (entry.action != CommentAction::comment || entry.thread) continue;
        first_opener.try_emplace(entry.id, threads.size());
        threads.push_back({.id = entry.id,
                           .text = entry.text,
                           .by = entry.by,
                           .at = entry.at,
                           .mine = is_mine(entry.by, entry.pc, viewer),
                           .step_id = entry.step_id,
                           .replies = {},
                           .resolved = std::nullopt});
    }
    for (const Entry& entry : log) {
        if (!entry.thread) continue;
        const auto found = first_opener.find(*entry.thread);
        if (found == first_opener.end()) continue;
        CommentThread* thread = &threads[found->second];
        switch (entry.action) {
            case CommentAction::comment:
                thread->replies.push_back({.id = entry.id,
                                           .text = entry.text,
                                           .by = entry.by,
                                           .at = entry.at,
                                           .mine = is_mine(entry.by, entry.pc, viewer)});
                break;
            case CommentAction::resolve:
                thread->resolved = CommentResolution{.by = entry.by, .at = entry.at};
                break;
            case CommentAction::reopen:
                thread->resolved.reset();
                break;
        }
    }
    return threads;
}

}  // namespace pavix::library
