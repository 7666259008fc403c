#include "pavix/library/guides/stale_cleanup.h"

#include <mutex>
#include <optional>
#include <set>

#include "pavix/base/utf.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/schema/field_checks.h"
#include "util/file_names.h"

namespace pavix::library {

namespace {

// The roots cleaned in this run. A root goes in before its cleaning starts
// and never comes out, so two listings at once clean it once.
class CleanedRoots {
public:
    // True for the first caller with this root.
    bool claim(const Path& root) {
        std::scoped_lock lock(mutex_);
        return roots_.insert(root).second;
    }

private:
    std::mutex mutex_;
    std::set<Path> roots_;  // paths compare component by component
};

CleanedRoots& cleaned_roots() {
    static CleanedRoots roots;
    return roots;
}

// A restore cut off between its two renames leaves a guide without "steps"
// and its previous steps in one ".steps-replaced-" folder: they go back.
// With more than one such folder nobody can tell which was last, so they stay.
void put_back_replaced_steps(const Path& guide, FileSystem& fs) {
    const auto steps = fs.symlink_metadata(guide / "steps");
    if (steps || steps.error().kind() != IoErrorKind::not_found) return;
    auto listing = fs.list_folder(guide);
    if (!listing) return;
    std::optional<Path> replaced;
    for (const auto& entry : *listing) {
        if (!entry || entry->kind != FileKind::folder || !entry->name.starts_with(".steps-replaced-")) continue;
        if (replaced) return;
        replaced = guide / entry->name;
    }
    if (replaced) (void)fs.rename_no_replace(*replaced, guide / "steps");
}

}  // namespace

bool is_tmp_file_name(std::string_view name) { return has_tmp_extension(name); }

bool is_stale_guides_entry_name(std::string_view name) {
    return name.starts_with(".finalizing-") || is_tmp_file_name(name);
}

bool is_stale_guide_entry_name(std::string_view name) {
    return name.starts_with(".steps-restoring-") || is_tmp_file_name(name);
}

bool is_stale_version_entry_name(std::string_view name) {
    return name.starts_with(".saving-") || is_tmp_file_name(name);
}

void remove_stale_entries(std::chrono::nanoseconds max_age, const Path& folder, const EntryNamePredicate& accept,
                          FileSystem& fs, const platform::Clock& clock) {
    auto listing = fs.list_folder(folder);
    if (!listing) return;
    for (const auto& entry : *listing) {
        if (!entry || !accept(base::utf8_lossy(entry->name))) continue;
        const Path path = folder / entry->name;
        const auto metadata = fs.metadata(path);
        if (!metadata) continue;
        const auto now = clock.system_now();
        if (metadata->modified > now || now - metadata->modified < max_age) continue;
        if (entry->kind == FileKind::folder) {
            (void)fs.remove_folder_all(path);
        } else {
            (void)fs.remove_file(path);
        }
    }
}

void clean_stale_leftovers(const Path& library_root, FileSystem& fs, const platform::Clock& clock) {
    if (!cleaned_roots().claim(library_root)) return;
    const Path guides = guides_folder(library_root);
    remove_stale_entries(kStaleLeftoverAge, guides, is_stale_guides_entry_name, fs, clock);
    auto listing = fs.list_folder(guides);
    if (!listing) return;
    for (const auto& entry : *listing) {
        if (!entry || entry->kind != FileKind::folder || !is_valid_id(entry->name)) continue;
        const Path guide = guides / entry->name;
        put_back_replaced_steps(guide, fs);
        remove_stale_entries(kStaleLeftoverAge, guide, is_stale_guide_entry_name, fs, clock);
        remove_stale_entries(kStaleLeftoverAge, guide / "steps", is_tmp_file_name, fs, clock);
        remove_stale_entries(kStaleLeftoverAge, guide / "versions", is_stale_version_entry_name, fs, clock);
    }
}

}  // namespace pavix::library
