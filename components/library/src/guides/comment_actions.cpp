#include "pavix/library/guides/comment_actions.h"

#include <fmt/format.h>

#include <algorithm>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/guides/delete_notes.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/library/util/timestamp.h"
#include "pavix/library/util/unique_suffix.h"
#include "pavix/text/unicode.h"

namespace pavix::library {

namespace {

Path comments_folder(const Path& guide_folder) { return guide_folder / "comments"; }

Path entry_file(const Path& guide_folder, std::string_view entry_id) {
    return comments_folder(guide_folder) / (std::string(entry_id) + ".json");
}

LibraryError comment_deleted() { return LibraryError::invalid("that comment has been deleted"); }

Entry new_entry(CommentAction action, const CommentViewer& viewer) {
    return Entry{.format_version = 1,
                 .id = unique_temp_suffix(),
                 .action = action,
                 .thread = std::nullopt,
                 .step_id = std::nullopt,
                 .text = {},
                 .by = viewer.name,
                 .pc = viewer.pc,
                 .at = now_timestamp_text()};
}

}  // namespace

std::expected<void, LibraryError> append_comment_entry(const Path& library_root, std::string_view guide_id,
                                                       const Entry& entry, FileSystem& fs) {
    const Path guide = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    if (!is_valid_id(entry.id)) return std::unexpected(LibraryError::invalid_id("comment"));
    PAVIX_TRY(fs.create_folder_all(comments_folder(guide)));
    PAVIX_TRY(write_new_library_file(entry_file(guide, entry.id), bytes_of(comment_entry_json(entry)), fs));
    return {};
}

std::expected<std::vector<CommentThread>, LibraryError> list_comment_threads(const Path& library_root,
                                                                             std::string_view guide_id,
                                                                             const CommentViewer& viewer,
                                                                             FileSystem& fs) {
    const Path guide = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const std::vector<Entry> log = read_comment_log(comments_folder(guide), fs);
    return build_comment_threads(log, viewer);
}

std::expected<CommentThread, LibraryError> find_comment_thread(const Path& library_root, std::string_view guide_id,
                                                               std::string_view thread_id, const CommentViewer& viewer,
                                                               FileSystem& fs) {
    if (!is_valid_id(thread_id)) return std::unexpected(LibraryError::invalid_id("comment"));
    std::vector<CommentThread> threads = PAVIX_TRY(list_comment_threads(library_root, guide_id, viewer, fs));
    const auto found =
        std::find_if(threads.begin(), threads.end(), [&](const CommentThread& t) { return t.id == thread_id; });
    if (found == threads.end()) return std::unexpected(comment_deleted());
    return std::move(*found);
}

std::expected<std::string, LibraryError> add_comment(const Path& library_root, std::string_view guide_id,
                                                     const NewComment& comment, const CommentViewer& viewer,
                                                     FileSystem& fs) {
    const std::string_view text = text::trim_white_space(comment.text);
    const std::size_t characters = base::count_scalars(text);
    if (characters == 0 || characters > kMaxCommentCharacters) {
        return std::unexpected(
            LibraryError::invalid(fmt::format("a comment has 1 to {} characters", kMaxCommentCharacters)));
    }
    if (comment.step_id && !is_valid_id(*comment.step_id)) {
        return std::unexpected(LibraryError::invalid_id("step"));
    }
    if (comment.thread) (void)PAVIX_TRY(find_comment_thread(library_root, guide_id, *comment.thread, viewer, fs));

    Entry entry = new_entry(CommentAction::comment, viewer);
    entry.thread = comment.thread;
    if (!comment.thread) entry.step_id = comment.step_id;  // a reply belongs to its thread's step
    entry.text = std::string(text);
    PAVIX_TRY(append_comment_entry(library_root, guide_id, entry, fs));
    return entry.id;
}

std::expected<void, LibraryError> set_comment_thread_resolved(const Path& library_root, std::string_view guide_id,
                                                              std::string_view thread_id, bool resolved,
                                                              const CommentViewer& viewer, FileSystem& fs) {
    const CommentThread thread = PAVIX_TRY(find_comment_thread(library_root, guide_id, thread_id, viewer, fs));
    if (thread.resolved.has_value() == resolved) return {};
    Entry entry = new_entry(resolved ? CommentAction::resolve : CommentAction::reopen, viewer);
    entry.thread = thread.id;
    return append_comment_entry(library_root, guide_id, entry, fs);
}

std::expected<void, LibraryError> delete_comment(const Path& library_root, std::string_view guide_id,
                                                 std::string_view comment_id, const CommentViewer& viewer,
                                                 FileSystem& fs) {
    if (!is_valid_id(comment_id)) return std::unexpected(LibraryError::invalid_id("comment"));
    const Path guide = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const std::vector<Entry> log = read_comment_log(comments_folder(guide), fs);
    const auto comment = std::find_if(log.begin(), log.end(), [&](const Entry& e) {
        return e.action == CommentAction::comment && e.id == comment_id;
    });
    if (comment == log.end()) return std::unexpected(comment_deleted());
    if (comment->by != viewer.name || comment->pc != viewer.pc) {
        return std::unexpected(LibraryError::invalid("only the person who wrote a comment can delete it"));
    }
    if (comment->thread) return remove_file_if_exists(entry_file(guide, comment->id), fs);

    for (const CommentThread& thread : build_comment_threads(log, viewer)) {
        if (thread.id == comment->id && !thread.replies.empty()) {
            return std::unexpected(LibraryError::invalid("a comment with replies can't be deleted"));
        }
    }
    // The first comment goes first, then its thread's resolve and reopen
    // entries in log order. A failure stops there and is answered: what was
    // deleted stays deleted, and entries left behind name no thread any more,
    // so they change nothing that is listed.
    PAVIX_TRY(remove_file_if_exists(entry_file(guide, comment->id), fs));
    for (const Entry& entry : log) {
        if (entry.thread != comment->id || entry.action == CommentAction::comment || !is_valid_id(entry.id)) continue;
        PAVIX_TRY(remove_file_if_exists(entry_file(guide, entry.id), fs));
    }
    return {};
}

}  // namespace pavix::library
