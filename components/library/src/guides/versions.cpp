#include "pavix/library/guides/versions.h"

#include <fmt/format.h>

#include <ctime>
#include <limits>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/fs/atomic_write.h"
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

// The folders of one restore.
struct RestoreFolders {
    Path steps;          // the guide's "steps"
    Path restoring;      // the version's steps, being copied in
    Path replaced;       // the guide's previous steps, once set aside
    bool moved = false;  // whether "steps" was set aside as `replaced`
};

// Undoes the swap of the steps folders after guide.json could not be
// written, so the guide is back to its previous state; answers the error to
// report: `failure` itself, or what says where the previous steps are.
LibraryError put_steps_back(const RestoreFolders& folders, const LibraryError& failure, FileSystem& fs) {
    if (auto aside = fs.rename_no_replace(folders.steps, folders.restoring); !aside) {
        if (folders.moved) return not_put_back(failure, aside.error(), folders.replaced);
        return storage_failure(fmt::format(
            "the version couldn't be restored ({}), and the steps it brought couldn't be taken out again ({})",
            failure_text(failure), aside.error().text()));
    }
    (void)fs.remove_folder_all(folders.restoring);
    if (folders.moved) {
        if (auto back = fs.rename_no_replace(folders.replaced, folders.steps); !back) {
            return not_put_back(failure, back.error(), folders.replaced);
        }
    }
    return failure;
}

// Puts the version's steps in place of the guide's "steps" by two renames.
std::expected<void, LibraryError> swap_in_steps(const Path& version_steps, RestoreFolders& folders, FileSystem& fs) {
    if (auto copied = copy_folder_files(version_steps, folders.restoring, ".json", fs); !copied) {
        (void)fs.remove_folder_all(folders.restoring);
        return std::unexpected(LibraryError(copied.error()));
    }
    if (fs.symlink_metadata(folders.steps)) {
        if (auto aside = fs.rename_no_replace(folders.steps, folders.replaced); !aside) {
            (void)fs.remove_folder_all(folders.restoring);
            return std::unexpected(LibraryError(aside.error()));
        }
        folders.moved = true;
    }
    if (auto placed = fs.rename_no_replace(folders.restoring, folders.steps); !placed) {
        (void)fs.remove_folder_all(folders.restoring);
        const LibraryError failure(placed.error());
        if (folders.moved) {
            if (auto back = fs.rename_no_replace(folders.replaced, folders.steps); !back) {
                return std::unexpected(not_put_back(failure, back.error(), folders.replaced));
            }
        }
        return std::unexpected(failure);
    }
    return {};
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
                                                            std::string_view version_id, std::string_view author,
                                                            FileSystem& fs) {
    const Path version = PAVIX_TRY(version_folder(library_root, guide_id, version_id, fs));
    json::Value document = PAVIX_TRY(restorable_document(version, fs));

    const DateTime now = now_utc();
    const auto now_seconds = std::chrono::sys_seconds(now.local.time_since_epoch());
    PAVIX_TRY(
        save_version(library_root, guide_id, before_restoring_note(now, local_offset_at(now_seconds)), author, fs));

    json::Object& members = *document.as_object();
    members.insert_or_assign("id", std::string(guide_id));
    members.insert_or_assign("updatedAt", now_timestamp_text());
    members.insert_or_assign("updatedBy", std::string(author));

    const Path guide = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const std::string suffix = unique_temp_suffix();
    RestoreFolders folders{.steps = guide / "steps",
                           .restoring = guide / (".steps-restoring-" + suffix),
                           .replaced = guide / (".steps-replaced-" + suffix)};
    PAVIX_TRY(swap_in_steps(version / "steps", folders, fs));
    // guide.json goes before the previous steps do: until it is written the
    // swap can still be undone, so a failure never leaves half a restore.
    if (auto written = write_json_atomically(guide / "guide.json", document, fs); !written) {
        return std::unexpected(put_steps_back(folders, written.error(), fs));
    }
    if (folders.moved) (void)fs.remove_folder_all(folders.replaced);

    // The answer is built from what was just written rather than read back,
    // so nothing can fail once the guide is restored.
    GuideWithSteps restored{.guide = std::move(document), .steps = load_steps(folders.steps, fs)};
    (void)remove_delete_notes(library_root, guide_id, restored.steps, fs);
    return restored;
}

}  // namespace pavix::library
