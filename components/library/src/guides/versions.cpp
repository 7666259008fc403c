#include "pavix/library/guides/versions.h"

#include <fmt/format.h>

#include <ctime>
#include <limits>
#include <map>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/guides/command_records.h"
#include "pavix/library/guides/delete_notes.h"
#include "pavix/library/guides/guide_save.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/new_guide.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/unique_suffix.h"
#include "pavix/text/unicode.h"

namespace pavix::library {

const json::Record<VersionInfo>& json_record(std::type_identity<VersionInfo>) {
    static const json::Record<VersionInfo> record("VersionInfo",
                                                  {
                                                      json::member("id", &VersionInfo::id),
                                                      json::member("createdAt", &VersionInfo::created_at),
                                                      json::member("note", &VersionInfo::note),
                                                      json::member("createdBy", &VersionInfo::created_by),
                                                      json::member("stepCount", &VersionInfo::step_count),
                                                  });
    return record;
}

namespace {

const json::Record<VersionInfo>& version_record() { return json_record(std::type_identity<VersionInfo>{}); }

std::string version_json(const VersionInfo& info) {
    std::string out;
    json::Writer writer(out);
    version_record().write(writer, info);
    return out;
}

std::uint64_t counted_steps(const Path& steps_folder, FileSystem& fs) {
    std::uint64_t count = 0;
    for (const json::Value& step : load_steps(steps_folder, fs)) {
        const std::string* kind = step["kind"].as_string();
        if (kind == nullptr || *kind != "block") ++count;
    }
    return count;
}

// Everything of a save that happens inside its staging folder.
std::expected<void, LibraryError> fill_version(const Path& guide_folder, const Path& staging, const Path& final_path,
                                               const VersionInfo& info, FileSystem& fs) {
    PAVIX_TRY(fs.create_folder_all(staging));
    PAVIX_TRY(fs.copy_file(guide_folder / "guide.json", staging / "guide.json"));
    PAVIX_TRY(copy_folder_files(guide_folder / "steps", staging / "steps", ".json", fs));
    PAVIX_TRY(write_new_library_file(staging / "version.json", bytes_of(version_json(info)), fs));
    PAVIX_TRY(rename_into_place(staging, final_path, fs));
    return {};
}

// The text of a failure as it stands inside a longer sentence.
std::string failure_text(const LibraryError& error) {
    if (const IoError* io = error.io_error()) return io->text();
    if (const json::Error* json = error.json_error()) return json->to_string();
    return error.message();
}

LibraryError storage_failure(std::string text) { return LibraryError(IoError(IoErrorKind::other, std::move(text))); }

LibraryError not_put_back(const LibraryError& first, const IoError& second, const Path& replaced) {
    return storage_failure(
        fmt::format("the version couldn't be restored ({}), and the steps it replaced couldn't be put back ({}); "
                    "they are in {}",
                    failure_text(first), second.text(), base::utf8_lossy(replaced.native())));
}

// A restore works through a journal folder in the guide folder,
// ".restore-<suffix>", made whole beside the guide before anything of the
// guide changes (built as ".steps-restoring-<suffix>", then renamed):
//
//     restore.json   who restores (the writer's members, command_records.h),
//                    when ("at"), and the digest of each of the version's
//                    step files as brought in ("steps": {file name: digest})
//     guide.json     the restored document; its rename over the guide's
//                    guide.json is the restore's commit
//     steps\         the version's steps, until they become the guide's
//     replaced\      the guide's steps, once set aside (made empty when the
//                    guide had none)
//     undone-<…>\    the version's steps, taken out again by an undo
//
// So whatever step a restore is cut at, the journal tells what happened:
// with its guide.json still there the restore did not happen and is undone,
// otherwise it did and only its tidying up remains. A step file of the guide
// whose digest is not the version's was saved after the cut: an undo keeps
// it, over the guide's own step of that name.
constexpr std::string_view kJournalPrefix = ".restore-";
using StepDigests = std::map<std::string, std::string>;  // file name: digest
constexpr std::string_view kJournalOwner = "restore.json";

// Whether an entry is there; an error when that cannot be told.
std::expected<bool, IoError> present(const Path& path, FileSystem& fs) {
    const auto found = fs.symlink_metadata(path);
    if (found) return true;
    if (found.error().kind() == IoErrorKind::not_found) return false;
    return std::unexpected(found.error());
}

// The digests of a folder's step files.
std::expected<StepDigests, IoError> step_digests(const Path& steps, FileSystem& fs) {
    auto listing = fs.list_folder(steps);
    if (!listing) return std::unexpected(listing.error());
    StepDigests digests;
    for (const auto& entry : *listing) {
        if (!entry) return std::unexpected(entry.error());
        auto digest = file_digest(steps / entry->name, fs);
        if (!digest) return std::unexpected(IoError(IoErrorKind::other, "a step file couldn't be read"));
        digests.emplace(entry->name, std::move(*digest));
    }
    return digests;
}

// The journal, complete, in `staging`; answers the digests of the version's
// steps as copied.
std::expected<StepDigests, LibraryError> build_journal(const Path& version_steps, const Path& staging,
                                                       const json::Value& document, const LockOwner& owner,
                                                       FileSystem& fs) {
    PAVIX_TRY(copy_folder_files(version_steps, staging / "steps", ".json", fs));
    StepDigests digests = PAVIX_TRY(step_digests(staging / "steps", fs));
    PAVIX_TRY(write_json_new_file(staging / "guide.json", document, fs));
    json::Object who{{"at", now_timestamp_text()}};
    add_writer(who, owner);
    json::Object steps;
    for (const auto& [name, digest] : digests) steps.insert_or_assign(name, digest);
    who.insert_or_assign("steps", json::Value(std::move(steps)));
    PAVIX_TRY(write_json_new_file(staging / std::string(kJournalOwner), json::Value(std::move(who)), fs));
    return digests;
}

// Sets the guide's steps aside, brings the version's in and renames the
// restored guide.json into place, the commit.
std::expected<void, IoError> swap_in(const Path& guide, const Path& journal, FileSystem& fs) {
    const Path steps = guide / "steps";
    // A guide whose "steps" cannot be queried is not restored: whether it has
    // steps of its own to set aside is what the journal must tell.
    if (PAVIX_TRY(present(steps, fs))) {
        PAVIX_TRY(fs.rename_no_replace(steps, journal / "replaced"));
    } else {
        PAVIX_TRY(fs.create_folder(journal / "replaced"));
    }
    PAVIX_TRY(fs.rename_no_replace(journal / "steps", steps));
    PAVIX_TRY(fs.rename_replace(journal / "guide.json", guide / "guide.json"));
    sync_folder_after_commit(fs, guide);
    return {};
}

// Undoes a restore that did not reach its commit: the guide gets its own
// steps back, with every step file saved since the restore began (the
// version's are known by their digests; without them, from a journal of an
// earlier version of this program, only what did not reach the guide's
// "steps" is undone), and the journal goes. Each step is one rename, so an
// undo cut short is taken up again where it stopped. Answers how many step
// files saved since were kept.
std::expected<std::size_t, IoError> undo_restore(const Path& guide, const Path& journal, const StepDigests* version,
                                                 FileSystem& fs) {
    const Path steps = guide / "steps";
    const Path replaced = journal / "replaced";
    const bool set_aside = PAVIX_TRY(present(replaced, fs));
    const bool version_steps_in = !PAVIX_TRY(present(journal / "steps", fs));
    if (!set_aside) {
        // Never set aside, or already put back; an earlier version of this
        // program set nothing aside for a guide without steps, so its
        // journal cannot tell that guide from a whole one.
        if (version == nullptr && version_steps_in) return 0;
        (void)fs.remove_folder_all(journal);
        return 0;
    }
    if (version == nullptr && version_steps_in) return 0;
    std::size_t kept = 0;
    if (PAVIX_TRY(present(steps, fs))) {
        auto listing = fs.list_folder(steps);
        if (!listing) return std::unexpected(listing.error());
        for (const auto& entry : *listing) {
            if (!entry) return std::unexpected(entry.error());
            // Only the version's own files, as they came in, are taken out.
            if (version != nullptr && entry->kind == FileKind::file) {
                const auto known = version->find(entry->name);
                if (known != version->end() && file_digest(steps / entry->name, fs) == known->second) continue;
            }
            PAVIX_TRY(fs.rename_replace(steps / entry->name, replaced / entry->name));
            if (entry->name.ends_with(".json")) ++kept;
        }
        PAVIX_TRY(fs.rename_no_replace(steps, journal / ("undone-" + unique_temp_suffix())));
    }
    PAVIX_TRY(fs.rename_no_replace(replaced, steps));
    (void)fs.remove_folder_all(journal);
    return kept;
}

// After the commit: the delete notes of the steps the version brought back
// go, then the journal.
void finish_restore(const Path& library_root, std::string_view guide_id, const Path& journal,
                    std::span<const json::Value> steps, FileSystem& fs) {
    (void)remove_delete_notes(library_root, guide_id, steps, fs);
    (void)fs.remove_folder_all(journal);
}

// What a failed restore answers once it tried to undo itself.
LibraryError undo_failure(const Path& journal, const LibraryError& failure, const IoError& undo, FileSystem& fs) {
    const Path replaced = journal / "replaced";
    if (fs.symlink_metadata(replaced)) return not_put_back(failure, undo, replaced);
    return storage_failure(
        fmt::format("the version couldn't be restored ({}), and the steps it brought couldn't be taken out again ({})",
                    failure_text(failure), undo.text()));
}

// What a journal's record says.
struct JournalRecord {
    std::optional<LockOwner> writer;
    std::string at;                    // "" when not recorded
    std::optional<StepDigests> steps;  // nothing in an earlier version's journal
};

JournalRecord journal_record(const Path& journal, FileSystem& fs) {
    const json::Value record = read_small_json_file(journal / std::string(kJournalOwner), fs);
    JournalRecord read{.writer = writer_of(record), .at = {}, .steps = std::nullopt};
    if (const std::string* at = record["at"].as_string()) read.at = *at;
    if (const json::Object* steps = record["steps"].as_object()) {
        StepDigests digests;
        for (const auto& [name, digest] : *steps) {
            if (const std::string* text = digest.as_string()) digests.emplace(name, *text);
        }
        read.steps = std::move(digests);
    }
    return read;
}

// After the commit, for a restore cut short: the notes of the version's
// steps written before the restore go (a note written since tells of a later
// deletion), then the journal.
void finish_cut_restore(const Path& guide, const Path& journal, const JournalRecord& record, FileSystem& fs) {
    if (record.steps && !record.at.empty()) {
        for (const auto& [name, digest] : *record.steps) {
            if (!name.ends_with(".json")) continue;
            const std::string_view id = std::string_view(name).substr(0, name.size() - 5);
            if (!is_valid_id(id)) continue;
            const Path note = delete_note_path(guide, id);
            const auto read = read_json_file(note, fs);
            if (!read) continue;
            const auto parsed = read_delete_note(*read);
            if (parsed && parsed->at < record.at) (void)fs.remove_file(note);
        }
    }
    (void)fs.remove_folder_all(journal);
}

// The version saved just before the newest restore: the newest noted
// "Before restoring ".
std::optional<VersionInfo> newest_restore_point(const Path& library_root, std::string_view guide_id, FileSystem& fs) {
    auto versions = list_versions(library_root, guide_id, fs);
    if (!versions) return std::nullopt;
    for (VersionInfo& info : *versions) {
        if (info.note.starts_with("Before restoring ")) return std::move(info);
    }
    return std::nullopt;
}

std::expected<json::Value, LibraryError> restorable_document(const Path& version, FileSystem& fs) {
    return read_checked_document(version / "guide.json", "version", fs);
}

}  // namespace

std::expected<Path, LibraryError> version_folder(const Path& library_root, std::string_view guide_id,
                                                 std::string_view version_id, FileSystem& fs) {
    const Path guide = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    if (!is_valid_id(version_id)) return std::unexpected(LibraryError::invalid_id("version"));
    Path folder = guide / "versions" / std::string(version_id);
    const auto info = fs.metadata(folder / "version.json");
    if (!info || info->kind != FileKind::file) return std::unexpected(LibraryError::version_not_found());
    return folder;
}

std::expected<VersionInfo, LibraryError> save_version(const Path& library_root, std::string_view guide_id,
                                                      std::string_view note, std::string_view author, FileSystem& fs) {
    const std::string_view trimmed = text::trim_white_space(note);
    if (base::count_scalars(trimmed) > kMaxVersionNoteCharacters) {
        return std::unexpected(
            LibraryError::invalid(fmt::format("Enter a note of up to {} characters.", kMaxVersionNoteCharacters)));
    }
    const Path guide = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const Path versions = guide / "versions";
    PAVIX_TRY(fs.create_folder_all(versions));

    VersionInfo info{.id = unique_temp_suffix(),
                     .created_at = now_timestamp_text(),
                     .note = std::string(trimmed),
                     .created_by = std::string(author),
                     .step_count = counted_steps(guide / "steps", fs)};
    const Path staging = versions / (".saving-" + info.id);
    if (auto filled = fill_version(guide, staging, versions / info.id, info, fs); !filled) {
        (void)fs.remove_folder_all(staging);
        return std::unexpected(filled.error());
    }
    return info;
}

std::expected<std::vector<VersionInfo>, LibraryError> list_versions(const Path& library_root, std::string_view guide_id,
                                                                    FileSystem& fs) {
    const Path guide = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const Path versions = guide / "versions";
    auto listing = fs.list_folder(versions);
    if (!listing) {
        if (listing.error().kind() == IoErrorKind::not_found) return std::vector<VersionInfo>{};
        return std::unexpected(LibraryError(listing.error()));
    }
    std::vector<VersionInfo> found;
    for (const auto& entry : *listing) {
        if (!entry || !is_valid_id(entry->name)) continue;
        const auto text =
            fs.read_file(versions / entry->name / "version.json", std::numeric_limits<std::uint64_t>::max());
        if (!text) continue;
        auto info = version_record().read_text(*text);
        if (!info || info->id != entry->name) continue;
        found.push_back(std::move(*info));
    }
    sort_versions(found);
    return found;
}

std::string before_restoring_note(const DateTime& utc_now, std::optional<std::chrono::minutes> local_offset) {
    using namespace std::chrono;
    const local_seconds shown = utc_now.local - utc_now.offset + local_offset.value_or(minutes(0));
    const local_days day = floor<days>(shown);
    const year_month_day date(day);
    const hh_mm_ss clock(shown - day);
    return fmt::format("Before restoring {:02}/{:02}/{:04} {:02}:{:02}{}", static_cast<unsigned>(date.day()),
                       static_cast<unsigned>(date.month()), static_cast<int>(date.year()), clock.hours().count(),
                       clock.minutes().count(), local_offset ? "" : " UTC");
}

std::optional<std::chrono::minutes> local_offset_at(std::chrono::sys_seconds utc) {
    const std::time_t time = static_cast<std::time_t>(utc.time_since_epoch().count());
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::minutes>(std::chrono::seconds(local.tm_gmtoff));
}

std::expected<GuideWithSteps, LibraryError> restore_version(const Path& library_root, std::string_view guide_id,
                                                            std::string_view version_id, const LockOwner& owner,
                                                            FileSystem& fs) {
    const Path version = PAVIX_TRY(version_folder(library_root, guide_id, version_id, fs));
    json::Value document = PAVIX_TRY(restorable_document(version, fs));

    const DateTime now = now_utc();
    const auto now_seconds = std::chrono::sys_seconds(now.local.time_since_epoch());
    PAVIX_TRY(
        save_version(library_root, guide_id, before_restoring_note(now, local_offset_at(now_seconds)), owner.name, fs));

    json::Object& members = *document.as_object();
    members.insert_or_assign("id", std::string(guide_id));
    members.insert_or_assign("updatedAt", now_timestamp_text());
    members.insert_or_assign("updatedBy", owner.name);

    const Path guide = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const std::string suffix = unique_temp_suffix();
    const Path staging = guide / (".steps-restoring-" + suffix);
    const Path journal = guide / (std::string(kJournalPrefix) + suffix);
    auto built = build_journal(version / "steps", staging, document, owner, fs);
    if (built) {
        if (auto placed = fs.rename_no_replace(staging, journal); !placed) built = std::unexpected(placed.error());
    }
    if (!built) {
        (void)fs.remove_folder_all(staging);
        return std::unexpected(built.error());
    }
    if (auto swapped = swap_in(guide, journal, fs); !swapped) {
        const LibraryError failure(swapped.error());
        if (auto undone = undo_restore(guide, journal, &*built, fs); !undone) {
            // The journal stays, and this run mends it before it writes the
            // guide again (mend_restores_taken_on); should this run end
            // first, the next one's clean-up does.
            take_on_record(journal, owner.session);
            return std::unexpected(undo_failure(journal, failure, undone.error(), fs));
        }
        return std::unexpected(failure);
    }

    // The answer is built from what was just written rather than read back,
    // so nothing can fail once the guide is restored.
    GuideWithSteps restored{.guide = std::move(document), .steps = load_steps(guide / "steps", fs)};
    finish_restore(library_root, guide_id, journal, restored.steps, fs);
    return restored;
}

bool is_restore_journal_name(std::string_view name) { return name.starts_with(kJournalPrefix); }

std::optional<LockOwner> restore_journal_owner(const Path& journal, FileSystem& fs) {
    return journal_record(journal, fs).writer;
}

std::expected<std::size_t, IoError> mend_restore_journal(const Path& journal, FileSystem& fs) {
    const Path guide = journal.parent_path();
    const JournalRecord record = journal_record(journal, fs);
    if (PAVIX_TRY(present(journal / "guide.json", fs))) {
        return undo_restore(guide, journal, record.steps ? &*record.steps : nullptr, fs);
    }
    finish_cut_restore(guide, journal, record, fs);
    return 0;
}

std::expected<void, LibraryError> mend_restores_taken_on(const Path& library_root, std::string_view guide_id,
                                                         std::string_view session, FileSystem& fs) {
    const Path guide = guides_folder(library_root) / std::string(guide_id);
    for (const Path& record : records_taken_on_in(guide, session)) {
        if (!is_restore_journal_name(record.filename().native())) continue;
        if (auto mended = mend_restore_journal(record, fs); !mended) {
            return std::unexpected(LibraryError(mended.error()));
        }
        drop_taken_record(record);
    }
    return {};
}

std::size_t take_over_restores(const Path& library_root, std::string_view guide_id, const LockOwner& self,
                               std::string_view taken_from, FileSystem& fs, const platform::Clock& clock) {
    const Path guide = guides_folder(library_root) / std::string(guide_id);
    auto listing = fs.list_folder(guide);
    if (!listing) return 0;
    std::size_t kept = 0;
    for (const auto& entry : *listing) {
        if (!entry || entry->kind != FileKind::folder || !is_restore_journal_name(entry->name)) continue;
        const Path journal = guide / entry->name;
        const auto writer = restore_journal_owner(journal, fs);
        const bool lost_the_lock =
            writer && !taken_from.empty() && writer->session == taken_from && writer->session != self.session;
        if (!lost_the_lock && !may_mend(journal, writer, guide, &self, fs, clock)) continue;
        if (auto mended = mend_restore_journal(journal, fs)) {
            kept += *mended;
            drop_taken_record(journal);
        } else {
            take_on_record(journal, self.session);
        }
    }
    return kept;
}

void mend_old_restore_leftovers(const Path& library_root, std::string_view guide_id, FileSystem& fs) {
    const Path guide = guides_folder(library_root) / std::string(guide_id);
    auto listing = fs.list_folder(guide);
    if (!listing) return;
    std::optional<std::string> replaced;
    for (const auto& entry : *listing) {
        if (!entry || entry->kind != FileKind::folder || !entry->name.starts_with(".steps-replaced-")) continue;
        // With more than one nobody can tell which was last, so they stay.
        if (replaced) return;
        replaced = entry->name;
    }
    if (!replaced) return;
    const Path steps = guide / "steps";
    const auto has_steps = present(steps, fs);
    if (!has_steps) return;
    if (*has_steps) {
        // Cut after the version's steps went in: whether guide.json was
        // written too tells a half restore (undone) from a whole one whose
        // previous steps only await removal. The restore wrote it after
        // saving the guide as a version, stamped no earlier than that.
        const auto point = newest_restore_point(library_root, guide_id, fs);
        const auto current = read_json_file(guide / "guide.json", fs);
        const std::string* updated = current ? (*current)["updatedAt"].as_string() : nullptr;
        if (!point || updated == nullptr) return;
        if (*updated >= point->created_at) {
            (void)fs.remove_folder_all(guide / *replaced);
            return;
        }
        const Path undone = guide / (".steps-restoring-" + unique_temp_suffix());
        if (!fs.rename_no_replace(steps, undone)) return;
        if (fs.rename_no_replace(guide / *replaced, steps)) (void)fs.remove_folder_all(undone);
        return;
    }
    (void)fs.rename_no_replace(guide / *replaced, steps);
}

}  // namespace pavix::library
