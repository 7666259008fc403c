#include "pavix/library/conflicts/conflicts.h"

#include <algorithm>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/guides/delete_notes.h"
#include "pavix/library/guides/guide_save.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/unique_suffix.h"
#include "util/file_names.h"

namespace pavix::library {

namespace {

// The first loaded step whose "id" is this text.
const json::Value* stored_step(const std::vector<json::Value>& steps, std::string_view id) {
    for (const json::Value& step : steps) {
        const std::string* step_id = step["id"].as_string();
        if (step_id != nullptr && *step_id == id) return &step;
    }
    return nullptr;
}

// What a copy's name adds to `prefix`: the stem without it (as often as
// `repeated` allows), then without leading "-" and blanks.
std::string name_rest(std::string_view stem, std::string_view prefix, bool repeated) {
    if (!prefix.empty()) {
        while (stem.starts_with(prefix)) {
            stem.remove_prefix(prefix.size());
            if (!repeated) break;
        }
    }
    const std::size_t start = stem.find_first_not_of("- ");
    return std::string(start == std::string_view::npos ? std::string_view() : stem.substr(start));
}

void add_step_copies(const Path& guide, const std::vector<json::Value>& steps, std::vector<GuideConflict>& out,
                     FileSystem& fs) {
    for (JsonFile& file : list_json_files(guide / "steps", fs)) {
        const std::string* id = file.value["id"].as_string();
        if (!file.value.is_object() || id == nullptr) continue;
        const std::string_view stem = json_file_stem(file.name);
        if (!is_valid_id(*id) || *id == stem) continue;  // a file named by its own id is the step itself
        const json::Value* ours = stored_step(steps, *id);
        if (ours == nullptr) continue;  // a copy of a step that is gone is no conflict
        std::string from = name_rest(stem, *id, false);
        std::string step_id = *id;
        out.emplace_back(StepCopyConflict{.file = std::move(file.name),
                                          .id = std::move(step_id),
                                          .from = std::move(from),
                                          .ours = *ours,
                                          .theirs = std::move(file.value)});
    }
}

void add_guide_copies(const Path& guide, std::vector<GuideConflict>& out, FileSystem& fs) {
    const auto document = read_json_file(guide / "guide.json", fs);
    if (!document) return;
    for (JsonFile& file : list_json_files(guide, fs)) {
        if (file.name == "guide.json") continue;
        const std::string_view stem = json_file_stem(file.name);
        if (!stem.starts_with("guide") || file.value["id"] != (*document)["id"]) continue;
        std::string from = name_rest(stem, "guide", true);
        out.emplace_back(GuideCopyConflict{
            .file = std::move(file.name), .from = std::move(from), .ours = *document, .theirs = std::move(file.value)});
    }
}

void add_restored_steps(const Path& guide, const std::vector<json::Value>& steps, std::vector<GuideConflict>& out,
                        FileSystem& fs) {
    for (const JsonFile& file : list_json_files(guide / "deleted", fs)) {
        const std::string_view id = json_file_stem(file.name);
        const json::Value* step = stored_step(steps, id);
        if (step == nullptr) continue;  // really gone
        const auto note = read_delete_note(file.value);
        if (!note) continue;
        out.emplace_back(RestoredStepConflict{.id = std::string(id), .deleted_by = note->by, .step = *step});
    }
}

// "theirs" as a step of its own beside "ours".
json::Value kept_beside(json::Value theirs) {
    const std::string* sort_key = theirs["sortKey"].as_string();
    std::string key = sort_key != nullptr ? *sort_key : std::string("a0");
    key += 'm';
    if (json::Object* members = theirs.as_object()) {
        members->insert_or_assign("id", unique_temp_suffix());
        members->insert_or_assign("sortKey", std::move(key));
    }
    return theirs;
}

std::expected<void, LibraryError> settle(const Path& root, std::string_view guide_id, const Path& guide,
                                         const StepCopyConflict& conflict, ConflictChoice choice, FileSystem& fs) {
    switch (choice) {
        case ConflictChoice::keep_theirs:
            PAVIX_TRY(save_step_json(root, guide_id, conflict.theirs, fs));
            break;
        case ConflictChoice::keep_both:
            PAVIX_TRY(save_step_json(root, guide_id, kept_beside(conflict.theirs), fs));
            break;
        case ConflictChoice::keep_ours:
            break;
    }
    return remove_file_if_exists(guide / "steps" / conflict.file, fs);
}

std::expected<void, LibraryError> settle(const Path& root, std::string_view guide_id, const Path& guide,
                                         const GuideCopyConflict& conflict, ConflictChoice choice, FileSystem& fs) {
    switch (choice) {
        case ConflictChoice::keep_both:
            return std::unexpected(LibraryError::invalid("A guide's details can't be kept twice: choose one."));
        case ConflictChoice::keep_theirs:
            PAVIX_TRY(save_guide_json(root, guide_id, conflict.theirs, fs));
            break;
        case ConflictChoice::keep_ours:
            break;
    }
    return remove_file_if_exists(guide / conflict.file, fs);
}

std::expected<void, LibraryError> settle(const Path& root, std::string_view guide_id, const Path& guide,
                                         const RestoredStepConflict& conflict, ConflictChoice choice, FileSystem& fs) {
    PAVIX_TRY(remove_file_if_exists(delete_note_path(guide, conflict.id), fs));
    if (choice == ConflictChoice::keep_ours) return delete_step_file(root, guide_id, conflict.id, fs);
    return {};
}

}  // namespace

std::vector<JsonFile> list_json_files(const Path& folder, FileSystem& fs) {
    std::vector<JsonFile> files;
    auto listing = fs.list_folder(folder);
    if (!listing) return files;
    for (const auto& entry : *listing) {
        if (!entry) continue;
        std::string name = base::utf8_lossy(entry->name);
        if (!has_json_extension(name)) continue;
        auto value = read_json_file(folder / entry->name, fs);
        if (!value) continue;
        files.push_back({.name = std::move(name), .value = std::move(*value)});
    }
    std::stable_sort(files.begin(), files.end(), [](const JsonFile& a, const JsonFile& b) { return a.name < b.name; });
    return files;
}

std::string_view json_file_stem(std::string_view name) noexcept {
    while (name.ends_with(kJsonSuffix)) name.remove_suffix(kJsonSuffix.size());
    return name;
}

const std::string& conflict_key(const GuideConflict& conflict) noexcept {
    if (const auto* step = std::get_if<StepCopyConflict>(&conflict)) return step->file;
    if (const auto* guide = std::get_if<GuideCopyConflict>(&conflict)) return guide->file;
    return std::get<RestoredStepConflict>(conflict).id;
}

void write_guide_conflict(json::Writer& w, const GuideConflict& conflict) {
    w.begin_object();
    if (const auto* step = std::get_if<StepCopyConflict>(&conflict)) {
        w.key("kind").string("step");
        w.key("file").string(step->file);
        w.key("id").string(step->id);
        w.key("from").string(step->from);
        w.key("ours").value(step->ours);
        w.key("theirs").value(step->theirs);
    } else if (const auto* guide = std::get_if<GuideCopyConflict>(&conflict)) {
        w.key("kind").string("guide");
        w.key("file").string(guide->file);
        w.key("from").string(guide->from);
        w.key("ours").value(guide->ours);
        w.key("theirs").value(guide->theirs);
    } else {
        const auto& restored = std::get<RestoredStepConflict>(conflict);
        w.key("kind").string("restored");
        w.key("id").string(restored.id);
        w.key("deletedBy").string(restored.deleted_by);
        w.key("step").value(restored.step);
    }
    w.end_object();
}

std::expected<std::vector<GuideConflict>, LibraryError> list_conflicts(const Path& library_root,
                                                                       std::string_view guide_id, FileSystem& fs) {
    const Path guide = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const std::vector<json::Value> steps = load_steps(guide / "steps", fs);
    std::vector<GuideConflict> conflicts;
    add_step_copies(guide, steps, conflicts, fs);
    add_guide_copies(guide, conflicts, fs);
    add_restored_steps(guide, steps, conflicts, fs);
    return conflicts;
}

std::expected<void, LibraryError> settle_conflict(const Path& library_root, std::string_view guide_id,
                                                  std::string_view key, ConflictChoice choice, FileSystem& fs) {
    const std::vector<GuideConflict> conflicts = PAVIX_TRY(list_conflicts(library_root, guide_id, fs));
    const auto found = std::find_if(conflicts.begin(), conflicts.end(),
                                    [&](const GuideConflict& conflict) { return conflict_key(conflict) == key; });
    if (found == conflicts.end()) return {};
    const Path guide = guides_folder(library_root) / std::string(guide_id);
    return std::visit([&](const auto& conflict) { return settle(library_root, guide_id, guide, conflict, choice, fs); },
                      *found);
}

}  // namespace pavix::library
