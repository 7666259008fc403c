#include "pavix/library/guides/delete_notes.h"

#include <type_traits>

#include "pavix/base/try.h"
#include "pavix/json/record.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/timestamp.h"

namespace pavix::library {

const json::Record<DeleteNote>& json_record(std::type_identity<DeleteNote>) {
    static const json::Record<DeleteNote> record("DeleteNote", {
                                                                   json::member("by", &DeleteNote::by),
                                                                   json::member("session", &DeleteNote::session),
                                                                   json::member("at", &DeleteNote::at),
                                                               });
    return record;
}

namespace {

// A pending note: the note to write, and the writer's PC and OS account.
json::Value pending_record(const DeleteNote& note, const LockOwner& writer) {
    return json::Object{
        {"at", note.at}, {"by", note.by}, {"pc", writer.pc}, {"session", note.session}, {"user", writer.user}};
}

std::expected<Path, LibraryError> resolve_step_file(const Path& library_root, std::string_view guide_id,
                                                    std::string_view step_id, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    if (!is_valid_id(step_id)) return std::unexpected(LibraryError::invalid_id("step"));
    return folder;
}

}  // namespace

std::expected<DeleteNote, json::Error> read_delete_note(const json::Value& value) {
    return json_record(std::type_identity<DeleteNote>{}).read(value);
}

std::string delete_note_json(const DeleteNote& note) {
    std::string out;
    json::Writer writer(out);
    json_record(std::type_identity<DeleteNote>{}).write(writer, note);
    return out;
}

Path delete_note_path(const Path& guide_folder, std::string_view step_id) {
    return guide_folder / "deleted" / (std::string(step_id) + ".json");
}

std::expected<void, LibraryError> remove_file_if_exists(const Path& file, FileSystem& fs) {
    if (auto removed = fs.remove_file(file); !removed && removed.error().kind() != IoErrorKind::not_found) {
        return std::unexpected(LibraryError(removed.error()));
    }
    return {};
}

std::expected<void, LibraryError> delete_step_file(const Path& library_root, std::string_view guide_id,
                                                   std::string_view step_id, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_step_file(library_root, guide_id, step_id, fs));
    return remove_file_if_exists(folder / "steps" / (std::string(step_id) + ".json"), fs);
}

std::expected<void, LibraryError> delete_step(const Path& library_root, std::string_view guide_id,
                                              std::string_view step_id, const LockOwner& owner, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_step_file(library_root, guide_id, step_id, fs));
    const Path note = delete_note_path(folder, step_id);
    PAVIX_TRY(fs.create_folder_all(note.parent_path()));
    // The note is written beside the guide's files first, with who writes
    // it: a deletion cut short is then told from a step never deleted.
    const DeleteNote content{.by = owner.name, .session = owner.session, .at = now_timestamp_text()};
    const Path pending = pending_delete_note_path(folder, step_id);
    PAVIX_TRY(write_json_atomically(pending, pending_record(content, owner), fs));
    if (auto deleted = remove_file_if_exists(folder / "steps" / (std::string(step_id) + ".json"), fs); !deleted) {
        (void)fs.remove_file(pending);
        return deleted;
    }
    if (auto written = write_file_atomically(note, bytes_of(delete_note_json(content)), fs); !written) {
        // Quitting: the next run's clean-up writes the note.
        if (file_writes_closed()) return {};
        (void)fs.remove_file(pending);
        return std::unexpected(LibraryError(written.error()));
    }
    (void)fs.remove_file(pending);
    return {};
}

Path pending_delete_note_path(const Path& guide_folder, std::string_view step_id) {
    return guide_folder / (std::string(kPendingDeleteNotePrefix) + std::string(step_id) + ".json");
}

std::optional<PendingDeleteNote> read_pending_delete_note(const Path& guide_folder, std::string_view file_name,
                                                          FileSystem& fs) {
    if (!file_name.starts_with(kPendingDeleteNotePrefix) || !file_name.ends_with(".json")) return std::nullopt;
    const std::string_view step_id =
        file_name.substr(kPendingDeleteNotePrefix.size(), file_name.size() - kPendingDeleteNotePrefix.size() - 5);
    if (!is_valid_id(step_id)) return std::nullopt;
    const json::Value record = read_small_json_file(guide_folder / std::string(file_name), fs);
    auto note = read_delete_note(record);
    const std::string* pc = record["pc"].as_string();
    if (!note || pc == nullptr) return std::nullopt;
    const std::string* user = record["user"].as_string();
    return PendingDeleteNote{
        .step_id = std::string(step_id),
        .owner =
            LockOwner{
                .name = note->by, .pc = *pc, .session = note->session, .user = user != nullptr ? *user : std::string()},
        .note = std::move(*note)};
}

void mend_pending_delete_note(const Path& guide_folder, const PendingDeleteNote& pending, FileSystem& fs) {
    const Path file = pending_delete_note_path(guide_folder, pending.step_id);
    const auto step = fs.symlink_metadata(guide_folder / "steps" / (pending.step_id + ".json"));
    if (step) {
        // The step was never deleted, or its own run brought it back: a note
        // of that run goes with the pending one, as the run would have
        // removed it.
        const Path note = delete_note_path(guide_folder, pending.step_id);
        if (const auto stored = read_json_file(note, fs)) {
            const auto read = read_delete_note(*stored);
            if (read && read->session == pending.note.session && !remove_file_if_exists(note, fs)) return;
        }
        (void)fs.remove_file(file);
        return;
    }
    if (step.error().kind() != IoErrorKind::not_found) return;
    const Path note = delete_note_path(guide_folder, pending.step_id);
    if (!fs.create_folder_all(note.parent_path())) return;
    if (write_file_atomically(note, bytes_of(delete_note_json(pending.note)), fs)) (void)fs.remove_file(file);
}

std::expected<std::optional<DeleteNote>, LibraryError> note_step_coming_back(const Path& library_root,
                                                                             std::string_view guide_id,
                                                                             std::string_view step_id,
                                                                             const LockOwner& owner, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_step_file(library_root, guide_id, step_id, fs));
    const auto value = read_json_file(delete_note_path(folder, step_id), fs);
    if (!value) return std::nullopt;
    auto note = read_delete_note(*value);
    if (!note || note->session != owner.session) return std::nullopt;
    PAVIX_TRY(write_json_atomically(pending_delete_note_path(folder, step_id), pending_record(*note, owner), fs));
    return std::move(*note);
}

void step_came_back(const Path& library_root, std::string_view guide_id, std::string_view step_id, FileSystem& fs) {
    (void)fs.remove_file(pending_delete_note_path(guides_folder(library_root) / std::string(guide_id), step_id));
}

std::expected<void, LibraryError> clear_delete_note_for_session(const Path& library_root, std::string_view guide_id,
                                                                std::string_view step_id, std::string_view session,
                                                                FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_step_file(library_root, guide_id, step_id, fs));
    const Path note_file = delete_note_path(folder, step_id);
    const auto value = read_json_file(note_file, fs);
    if (!value) return {};
    const auto note = read_delete_note(*value);
    if (!note || note->session != session) return {};
    return remove_file_if_exists(note_file, fs);
}

std::expected<void, LibraryError> remove_delete_notes(const Path& library_root, std::string_view guide_id,
                                                      std::span<const json::Value> steps, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    for (const json::Value& step : steps) {
        const std::string* id = step["id"].as_string();
        if (id == nullptr || !is_valid_id(*id)) continue;
        (void)fs.remove_file(delete_note_path(folder, *id));
    }
    return {};
}

}  // namespace pavix::library
