#pragma once
// Conflicts in a shared or synchronised library: a second copy of a step file
// or of guide.json beside the first ("k3-LAPTOP-7.json", "guide (2).json"),
// and steps that came back after a run deleted them (the step file exists
// again while its delete note is still there). Nothing about a conflict is
// stored: the list is built afresh from the guide folder on every call, and a
// conflict ends when the file that causes it is gone.
//
// Reads only, takes no lock; files that appear or vanish meanwhile are seen
// or not.

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pavix/json/value.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

// One JSON file of a folder: its name (decoded lossily) and parsed content.
struct JsonFile {
    std::string name;
    json::Value value;
};

// The files named "<something>.json" (extension exactly lower case) that read
// and parse within the store's size limit, ordered by name byte by byte. A
// folder that cannot be listed gives none; unreadable entries and files are
// passed over.
[[nodiscard]] std::vector<JsonFile> list_json_files(const Path& folder, FileSystem& fs = default_file_system());

// A copy of a step file: "file" in "steps" carries the id of a stored step.
struct StepCopyConflict {
    std::string file;    // the copy's name, with ".json"
    std::string id;      // the step id the copy carries
    std::string from;    // what the copy's name adds: "LAPTOP-7" for k3-LAPTOP-7.json
    json::Value ours;    // the step stored under its own name
    json::Value theirs;  // the copy
};

// A copy of guide.json in the guide folder, carrying the guide's id.
struct GuideCopyConflict {
    std::string file;
    std::string from;
    json::Value ours;    // guide.json
    json::Value theirs;  // the copy
};

// A step that exists again although a run deleted it.
struct RestoredStepConflict {
    std::string id;
    std::string deleted_by;  // "by" of its delete note
    json::Value step;        // the stored step
};

using GuideConflict = std::variant<StepCopyConflict, GuideCopyConflict, RestoredStepConflict>;

// What a caller names a conflict by: its "file" (step and guide copies) or
// its step "id" (restored steps).
[[nodiscard]] const std::string& conflict_key(const GuideConflict& conflict) noexcept;

// A conflict as the list-conflicts command answers it: {"kind": "step",
// "file", "id", "from", "ours", "theirs"}, {"kind": "guide", "file", "from",
// "ours", "theirs"} or {"kind": "restored", "id", "deletedBy", "step"}.
void write_guide_conflict(json::Writer& writer, const GuideConflict& conflict);

// The stem of a file name: the name without its trailing ".json", removed as
// often as it ends so (a.json.json gives a).
[[nodiscard]] std::string_view json_file_stem(std::string_view name) noexcept;

// A guide's conflicts: step copies, then guide copies, then restored steps,
// each in file-name order. A damaged guide.json only drops the guide copies.
// Fails only with the errors of resolve_guide_folder.
[[nodiscard]] std::expected<std::vector<GuideConflict>, LibraryError> list_conflicts(
    const Path& library_root, std::string_view guide_id, FileSystem& fs = default_file_system());

enum class ConflictChoice { keep_ours, keep_theirs, keep_both };

// Settles the first listed conflict with this key (none: nothing to do), the
// caller holding the guide's edit lock:
// - a step copy: keepTheirs saves the copy as the step, keepBoth saves it as
//   a new step (fresh id, its sortKey or "a0" followed by "m"), keepOurs
//   saves nothing; then the copy file is removed;
// - a guide copy: keepTheirs saves the copy as guide.json, keepBoth is
//   Invalid "A guide's details can't be kept twice: choose one."; then the
//   copy file is removed;
// - a restored step: its delete note is removed, and with keepOurs the step
//   is deleted again.
// A failed save answers its failure and leaves the copy in place.
[[nodiscard]] std::expected<void, LibraryError> settle_conflict(const Path& library_root, std::string_view guide_id,
                                                                std::string_view key, ConflictChoice choice,
                                                                FileSystem& fs = default_file_system());

}  // namespace pavix::library
