#pragma once
// A guide's comment log, write side, and the comment actions of the library
// commands: add a comment or reply, resolve or reopen a thread, delete one's
// own comment, list the threads. Every action is a new file in the guide's
// "comments" folder, created under a fresh id and never changed (comments.h
// reads them), so entries written on several PCs never overwrite each other;
// deleting a comment is the only action that removes files.
//
// None of these checks the guide's edit lock: comments can be written while
// someone else edits the guide. No lock of the store's own.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/comments.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

inline constexpr std::size_t kMaxCommentCharacters = 5000;

// Writes comments\<entry id>.json (the folder made when missing), refusing to
// replace a file. Fails with the errors of resolve_guide_folder, InvalidId
// ("comment") for an entry id that could not be a file name, Storage.
[[nodiscard]] std::expected<void, LibraryError> append_comment_entry(const Path& library_root,
                                                                     std::string_view guide_id, const Entry& entry,
                                                                     FileSystem& fs = default_file_system());

// The guide's threads as `viewer` sees them, in log order of their first
// comments. Fails with the errors of resolve_guide_folder.
[[nodiscard]] std::expected<std::vector<CommentThread>, LibraryError> list_comment_threads(
    const Path& library_root, std::string_view guide_id, const CommentViewer& viewer,
    FileSystem& fs = default_file_system());

// One thread by the id of its first comment (a reply's id finds nothing).
// InvalidId ("comment") before the guide is looked up; Invalid "that
// comment has been deleted" when there is no such thread.
[[nodiscard]] std::expected<CommentThread, LibraryError> find_comment_thread(const Path& library_root,
                                                                             std::string_view guide_id,
                                                                             std::string_view thread_id,
                                                                             const CommentViewer& viewer,
                                                                             FileSystem& fs = default_file_system());

struct NewComment {
    std::optional<std::string> step_id;  // the step a new thread is about; not kept on a reply
    std::optional<std::string> thread;   // the thread replied to
    std::string text;
};

// Adds a comment (or a reply) by `viewer` and answers its id. The text is
// trimmed and must keep 1 to 5,000 code points (Invalid "a comment has 1 to
// 5000 characters"); a step id must be valid (InvalidId "step"); a thread
// must exist (find_comment_thread).
[[nodiscard]] std::expected<std::string, LibraryError> add_comment(const Path& library_root, std::string_view guide_id,
                                                                   const NewComment& comment,
                                                                   const CommentViewer& viewer,
                                                                   FileSystem& fs = default_file_system());

// Marks a thread resolved or open again; nothing is written when it already
// is in that state. Anyone may do it.
[[nodiscard]] std::expected<void, LibraryError> set_comment_thread_resolved(const Path& library_root,
                                                                            std::string_view guide_id,
                                                                            std::string_view thread_id, bool resolved,
                                                                            const CommentViewer& viewer,
                                                                            FileSystem& fs = default_file_system());

// Deletes a comment that `viewer` wrote (same name and same PC): a reply's
// own file, or a thread's first comment (only while it has no replies)
// together with the thread's resolve and reopen entries. InvalidId
// ("comment"); Invalid "that comment has been deleted", "only the person
// who wrote a comment can delete it" or "a comment with replies can't be
// deleted"; Storage when the comment's file cannot be deleted.
[[nodiscard]] std::expected<void, LibraryError> delete_comment(const Path& library_root, std::string_view guide_id,
                                                               std::string_view comment_id, const CommentViewer& viewer,
                                                               FileSystem& fs = default_file_system());

}  // namespace pavix::library
