#include "pavix/library/guides/after_commit.h"

#include <fmt/format.h>

#include "pavix/base/try.h"
#include "pavix/json/value.h"
#include "pavix/library/guides/bin.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/guides/stale_cleanup.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/library_registry.h"
#include "util/same_folder.h"

namespace pavix::library {

namespace {

std::string text_of(const json::Value& record, std::string_view key) {
    const std::string* text = record[key].as_string();
    return text != nullptr ? *text : std::string();
}

// A record as read: its step, its writer (none in an earlier version's
// record) and the stamp or digest it expects.
struct AfterCommitRecord {
    AfterCommit step;
    std::optional<LockOwner> writer;
    std::string stamp;  // a move's copy as made
};

std::optional<AfterCommitRecord> after_commit_of(const json::Value& record) {
    const std::string* action = record["action"].as_string();
    const std::string* guide_id = record["guideId"].as_string();
    if (action == nullptr || guide_id == nullptr || !is_valid_id(*guide_id)) return std::nullopt;
    if (*action == "binTheSource") {
        const std::string* library = record["library"].as_string();
        if (library == nullptr || library->empty()) return std::nullopt;
        return AfterCommitRecord{
            .step =
                BinTheSource{.library_root = Path(*library), .guide_id = *guide_id, .move = text_of(record, "move")},
            .writer = writer_of(record),
            .stamp = text_of(record, "stamp")};
    }
    if (*action == "deleteTheDraft") {
        const std::string* draft_id = record["draftId"].as_string();
        if (draft_id == nullptr || !is_valid_id(*draft_id)) return std::nullopt;
        return AfterCommitRecord{
            .step = DeleteTheDraft{.guide_id = *guide_id, .draft_id = *draft_id, .digest = text_of(record, "draft")},
            .writer = writer_of(record),
            .stamp = {}};
    }
    return std::nullopt;
}

struct MoveOutRecord {
    MoveOut move;
    std::optional<LockOwner> writer;
    std::string stamp;  // the original as the move copied it
};

std::optional<MoveOutRecord> move_out_of(const json::Value& record) {
    const std::string* library = record["library"].as_string();
    const std::string* guide_id = record["guideId"].as_string();
    const std::string* move = record["move"].as_string();
    if (library == nullptr || library->empty() || guide_id == nullptr || !is_valid_id(*guide_id) || move == nullptr ||
        move->empty()) {
        return std::nullopt;
    }
    return MoveOutRecord{.move = MoveOut{.library_root = Path(*library), .guide_id = *guide_id, .move = *move},
                         .writer = writer_of(record),
                         .stamp = text_of(record, "stamp")};
}

// Whether an entry is there: nothing when that cannot be told.
std::optional<bool> present(const Path& path, FileSystem& fs) {
    const auto found = fs.symlink_metadata(path);
    if (found) return true;
    if (found.error().kind() == IoErrorKind::not_found) return false;
    return std::nullopt;
}

// Whether a library folder named by a record is one the user lists, and
// reachable now: no record makes the clean-up reach any other folder.
bool listed_and_reachable(const Path& library_root, const MendingRun& run, FileSystem& fs) {
    bool listed = false;
    for (const Path& library : run.libraries) listed = listed || same_path_components(library, library_root);
    return listed && fs.metadata(library_root).has_value();
}

// Both halves of one move, found and read.
struct MoveEnds {
    Path source_root;
    std::string source_id;
    std::string source_stamp;
    Path target_root;
    std::string target_id;
    std::string target_stamp;
    std::optional<LockOwner> writer;

    [[nodiscard]] Path source_guide() const { return guides_folder(source_root) / source_id; }
    [[nodiscard]] Path target_guide() const { return guides_folder(target_root) / target_id; }
};

// A move whose copy is in place: the original goes to the bin when it is as
// the move copied it; otherwise it keeps its place and the copy goes, unless
// the copy changed too.
void settle_move(const MoveEnds& ends, const MendingRun& run, FileSystem& fs, const platform::Clock& clock) {
    const Path source = ends.source_guide();
    const Path target = ends.target_guide();
    if (guide_content_stamp(source, fs) == ends.source_stamp) {
        if (edit_lock_taken(source, ends.writer, run.self, fs, clock)) return;
        auto binned = trash_guide(ends.source_root, ends.source_id, fs, clock);
        if (!binned && binned.error().kind() != LibraryError::Kind::GuideNotFound) return;
        forget_after_commit(target, fs);
        return;
    }
    const std::string title = guide_title_of(source, fs);
    if (guide_content_stamp(target, fs) == ends.target_stamp &&
        !edit_lock_taken(target, ends.writer, run.self, fs, clock)) {
        if (!delete_folder_whole(target, fs)) return;
        run.say(
            fmt::format("The guide \"{}\" was changed after it was moved to another library, so the move was "
                        "undone: the guide stays where it was, with its changes.",
                        title));
    } else {
        forget_after_commit(target, fs);
        run.say(
            fmt::format("The guide \"{}\" was changed in both libraries after it was moved, so both are kept.", title));
    }
    forget_move_out(source, fs);
}

void finish_draft_step(const Path& library_root, const Path& guide_folder, const AfterCommitRecord& record,
                       const MendingRun& run, FileSystem& fs, const platform::Clock& clock) {
    const auto& step = std::get<DeleteTheDraft>(record.step);
    const Path file = guide_folder / std::string(kAfterCommitFile);
    if (record.writer && !step.digest.empty()) {
        if (!writer_done(file, record.writer, run.self, fs, clock)) return;
        const Path draft = guides_folder(library_root) / step.guide_id / "drafts" / (step.draft_id + ".json");
        // A draft written again since holds later words: it stays.
        if (file_digest(draft, fs) == step.digest && !delete_the_draft(library_root, step, fs)) return;
    }
    forget_after_commit(guide_folder, fs);
}

void finish_move_in(const Path& library_root, const Path& guide_folder, const AfterCommitRecord& record,
                    const MendingRun& run, FileSystem& fs, const platform::Clock& clock) {
    const auto& step = std::get<BinTheSource>(record.step);
    const Path file = guide_folder / std::string(kAfterCommitFile);
    if (!record.writer || step.move.empty()) {
        // Nothing tells whether the original is the one this copy came from.
        forget_after_commit(guide_folder, fs);
        run.say(
            fmt::format("A move of the guide \"{}\" was left unfinished by an earlier version of Pavix, so the "
                        "guide is kept in both libraries.",
                        guide_title_of(guide_folder, fs)));
        return;
    }
    if (!writer_done(file, record.writer, run.self, fs, clock)) return;
    if (!listed_and_reachable(step.library_root, run, fs)) return;
    const Path source = guides_folder(step.library_root) / step.guide_id;
    const auto source_there = present(source / "guide.json", fs);
    if (!source_there) return;
    const Path out_file = source / std::string(kMoveOutFile);
    const auto out_there = *source_there ? present(out_file, fs) : std::optional<bool>(false);
    if (!out_there) return;
    const auto out = *out_there ? move_out_of(read_small_json_file(out_file, fs)) : std::nullopt;
    if (*out_there && !out) return;  // a half that does not read now may later
    if (!out || out->move.move != step.move) {
        // The original is gone (the move is whole), or its half is gone (it
        // was decided to keep it), or it belongs to a later move.
        forget_after_commit(guide_folder, fs);
        return;
    }
    settle_move(MoveEnds{.source_root = step.library_root,
                         .source_id = step.guide_id,
                         .source_stamp = out->stamp,
                         .target_root = library_root,
                         .target_id = guide_folder.filename().native(),
                         .target_stamp = record.stamp,
                         .writer = record.writer},
                run, fs, clock);
}

}  // namespace

std::expected<void, LibraryError> write_after_commit(const Path& guide_folder, const AfterCommit& step,
                                                     const LockOwner& writer, FileSystem& fs) {
    json::Object record;
    if (const auto* bin = std::get_if<BinTheSource>(&step)) {
        record = json::Object{{"action", "binTheSource"},
                              {"guideId", bin->guide_id},
                              {"library", path_text(bin->library_root)},
                              {"move", bin->move},
                              {"stamp", guide_content_stamp(guide_folder, fs)}};
    } else {
        const auto& draft = std::get<DeleteTheDraft>(step);
        record = json::Object{{"action", "deleteTheDraft"},
                              {"draft", draft.digest},
                              {"draftId", draft.draft_id},
                              {"guideId", draft.guide_id}};
    }
    add_writer(record, writer);
    return write_json_new_file(guide_folder / std::string(kAfterCommitFile), json::Value(std::move(record)), fs);
}

void forget_after_commit(const Path& guide_folder, FileSystem& fs) {
    (void)fs.remove_file(guide_folder / std::string(kAfterCommitFile));
}

std::expected<void, LibraryError> write_move_out(const Path& guide_folder, const MoveOut& move, const LockOwner& writer,
                                                 FileSystem& fs) {
    json::Object record{{"guideId", move.guide_id},
                        {"library", path_text(move.library_root)},
                        {"move", move.move},
                        {"stamp", guide_content_stamp(guide_folder, fs)}};
    add_writer(record, writer);
    return write_json_atomically(guide_folder / std::string(kMoveOutFile), json::Value(std::move(record)), fs);
}

void forget_move_out(const Path& guide_folder, FileSystem& fs) {
    (void)fs.remove_file(guide_folder / std::string(kMoveOutFile));
}

std::expected<void, LibraryError> delete_the_draft(const Path& library_root, const DeleteTheDraft& step,
                                                   FileSystem& fs) {
    const Path draft = guides_folder(library_root) / step.guide_id / "drafts" / (step.draft_id + ".json");
    if (auto removed = fs.remove_file(draft); !removed && removed.error().kind() != IoErrorKind::not_found) {
        return std::unexpected(LibraryError(removed.error()));
    }
    return {};
}

void finish_after_commit(const Path& library_root, const Path& guide_folder, const MendingRun& run, FileSystem& fs,
                         const platform::Clock& clock) {
    const json::Value value = read_small_json_file(guide_folder / std::string(kAfterCommitFile), fs);
    const auto record = after_commit_of(value);
    if (!record) {
        forget_after_commit(guide_folder, fs);
        return;
    }
    if (std::holds_alternative<DeleteTheDraft>(record->step)) {
        finish_draft_step(library_root, guide_folder, *record, run, fs, clock);
    } else {
        finish_move_in(library_root, guide_folder, *record, run, fs, clock);
    }
}

void finish_move_out(const Path& library_root, const Path& guide_folder, const MendingRun& run, FileSystem& fs,
                     const platform::Clock& clock) {
    const Path file = guide_folder / std::string(kMoveOutFile);
    const auto record = move_out_of(read_small_json_file(file, fs));
    if (!record || !writer_done(file, record->writer, run.self, fs, clock)) return;
    const MoveOut& move = record->move;
    if (!listed_and_reachable(move.library_root, run, fs)) return;
    const Path target = guides_folder(move.library_root) / move.guide_id;
    const Path in_file = target / std::string(kAfterCommitFile);
    const auto in_there = present(in_file, fs);
    if (!in_there) return;
    const auto in = *in_there ? after_commit_of(read_small_json_file(in_file, fs)) : std::nullopt;
    if (*in_there && !in) return;  // a half that does not read now may later
    const auto* step = in ? std::get_if<BinTheSource>(&in->step) : nullptr;
    if (step == nullptr || step->move != move.move) {
        // The copy never came into place (or went again): the move did not
        // happen, and the original stays as it is.
        forget_move_out(guide_folder, fs);
        return;
    }
    settle_move(MoveEnds{.source_root = library_root,
                         .source_id = guide_folder.filename().native(),
                         .source_stamp = record->stamp,
                         .target_root = move.library_root,
                         .target_id = move.guide_id,
                         .target_stamp = in->stamp,
                         .writer = record->writer},
                run, fs, clock);
}

}  // namespace pavix::library
