#include "pavix/library/guides/stale_cleanup.h"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <set>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/guides/after_commit.h"
#include "pavix/library/guides/bin.h"
#include "pavix/library/guides/command_records.h"
#include "pavix/library/guides/delete_notes.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/versions.h"
#include "pavix/library/json_files.h"
#include "pavix/library/media/blur_record.h"
#include "pavix/library/media/burn_in.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/unique_suffix.h"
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

constexpr std::string_view kDoomedPrefix = ".deleting-";

// The folders and files delete_folder_whole left, whatever their age: they
// were being deleted.
void remove_doomed_entries(const Path& folder, FileSystem& fs) {
    auto listing = fs.list_folder(folder);
    if (!listing) return;
    for (const auto& entry : *listing) {
        if (!entry || !entry->name.starts_with(kDoomedPrefix)) continue;
        if (entry->kind == FileKind::folder) {
            (void)fs.remove_folder_all(folder / entry->name);
        } else {
            (void)fs.remove_file(folder / entry->name);
        }
    }
}

// A restore's journal left by a run that is no longer at work on it.
void mend_journal(const Path& journal, const Path& guide, const MendingRun& run, FileSystem& fs,
                  const platform::Clock& clock) {
    if (!may_mend(journal, restore_journal_owner(journal, fs), guide, run.self, fs, clock)) return;
    const auto kept = mend_restore_journal(journal, fs);
    if (!kept) return;
    drop_taken_record(journal);
    if (*kept > 0) {
        run.say(
            fmt::format("A restore of the guide \"{}\" was cut short and has been undone; the {} step{} saved "
                        "since {} kept.",
                        guide_title_of(guide, fs), *kept, *kept == 1 ? "" : "s", *kept == 1 ? "was" : "were"));
    }
}

// A burn-in cut short once it recorded its new pictures, by a run that is
// no longer at work on it: its originals go.
void mend_burn_in(const Path& library_root, const std::string& guide_id, const Path& guide, const MendingRun& run,
                  FileSystem& fs, const platform::Clock& clock) {
    const Path record = guide / std::string(kBurnInRecordFile);
    const bool recorded = fs.symlink_metadata(record).has_value();
    const std::optional<LockOwner> writer =
        recorded ? writer_of(read_small_json_file(record, fs)) : std::optional<LockOwner>();
    if (read_blur_record(guide, fs).pending.empty()) {
        // Cut before it recorded its new pictures: nothing to finish.
        if (recorded && writer_done(record, writer, run.self, fs, clock)) (void)fs.remove_file(record);
        return;
    }
    if (!may_mend(recorded ? record : guide / "blur.json", writer, guide, run.self, fs, clock)) return;
    finish_cut_burn_in(library_root, guide_id, fs, run.before_original_deleted);
}

// What commands cut short left in one guide folder.
void mend_guide_folder(const Path& library_root, const std::string& guide_id, const MendingRun& run, FileSystem& fs,
                       const platform::Clock& clock) {
    const Path guide = guides_folder(library_root) / guide_id;
    auto listing = fs.list_folder(guide);
    if (!listing) return;
    bool old_restore = false;
    bool burn_in = false;
    for (const auto& entry : *listing) {
        if (!entry) continue;
        const Path path = guide / entry->name;
        if (entry->kind == FileKind::folder && is_restore_journal_name(entry->name)) {
            mend_journal(path, guide, run, fs, clock);
        } else if (entry->kind == FileKind::folder && entry->name.starts_with(".steps-replaced-")) {
            old_restore = true;
        } else if (const auto pending = read_pending_delete_note(guide, entry->name, fs)) {
            if (may_mend(path, pending->owner, guide, run.self, fs, clock))
                mend_pending_delete_note(guide, *pending, fs);
        } else if (entry->name == kAfterCommitFile) {
            finish_after_commit(library_root, guide, run, fs, clock);
        } else if (entry->name == kMoveOutFile) {
            finish_move_out(library_root, guide, run, fs, clock);
        } else if (entry->name == kTrashedRecordFile) {
            (void)fs.remove_file(path);
        } else if (entry->name == "blur.json" || entry->name == kBurnInRecordFile) {
            burn_in = true;
        }
    }
    if (burn_in) mend_burn_in(library_root, guide_id, guide, run, fs, clock);
    if (old_restore && !edit_lock_taken(guide, std::nullopt, run.self, fs, clock)) {
        mend_old_restore_leftovers(library_root, guide_id, fs);
    }
}

// The bin: folders being deleted go, and each entry is tidied.
void mend_bin(const Path& library_root, FileSystem& fs, const platform::Clock& clock) {
    const Path bin = bin_folder(library_root);
    remove_doomed_entries(bin, fs);
    auto listing = fs.list_folder(bin);
    if (!listing) return;
    for (const auto& entry : *listing) {
        if (!entry || entry->kind != FileKind::folder || !is_valid_id(entry->name)) continue;
        tidy_bin_entry(bin / entry->name, entry->name, fs, clock);
    }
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

void clean_stale_leftovers(const Path& library_root, FileSystem& fs, const platform::Clock& clock,
                           const MendingRun& run) {
    if (!cleaned_roots().claim(library_root)) return;
    const Path guides = guides_folder(library_root);
    remove_stale_entries(kStaleLeftoverAge, guides, is_stale_guides_entry_name, fs, clock);
    remove_doomed_entries(guides, fs);
    if (auto listing = fs.list_folder(guides)) {
        for (const auto& entry : *listing) {
            if (!entry || entry->kind != FileKind::folder || !is_valid_id(entry->name)) continue;
            const Path guide = guides / entry->name;
            mend_guide_folder(library_root, entry->name, run, fs, clock);
            remove_stale_entries(kStaleLeftoverAge, guide, is_stale_guide_entry_name, fs, clock);
            remove_stale_entries(kStaleLeftoverAge, guide / "steps", is_tmp_file_name, fs, clock);
            remove_stale_entries(kStaleLeftoverAge, guide / "versions", is_stale_version_entry_name, fs, clock);
        }
    }
    mend_bin(library_root, fs, clock);
}

std::expected<void, IoError> delete_folder_whole(const Path& folder, FileSystem& fs) {
    const Path doomed = folder.parent_path() / (std::string(kDoomedPrefix) + unique_temp_suffix());
    PAVIX_TRY(fs.rename_no_replace(folder, doomed));
    (void)fs.remove_folder_all(doomed);
    return {};
}

}  // namespace pavix::library
