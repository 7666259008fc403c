#pragma once
// A guide's comment log, read side. Every event of the discussion (a new
// thread, a reply, a resolve, a reopen) is one small JSON file in the guide's
// "comments" folder, named by the entry's id and ".json", and never changed
// afterwards. The threads are worked out afresh from the whole log on every
// reading, so entries that other PCs add to a shared library show up at the
// next one.
//
// Nothing here writes, caches, locks or fails: files that do not make a valid
// entry are simply not part of the log.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/util/folder_cursor.h"

namespace pavix::library {

// What an entry does, by its JSON text.
enum class CommentAction {
    comment,  // "comment": opens a thread, or replies in one when `thread` is set
    resolve,  // "resolve": marks its thread resolved
    reopen,   // "reopen": marks its thread open again
};

// One comment-log file: a pretty-printed JSON object with these members, in
// this order.
struct Entry {
    std::uint32_t format_version = 1;               // "formatVersion": kept, not tested further
    std::string id;                                 // "id": equal to the file name less ".json"
    CommentAction action = CommentAction::comment;  // "action"
    std::optional<std::string> thread;              // "thread": the opener's id; absent (null) for an opener
    std::optional<std::string> step_id;             // "stepId": the step a thread is about; absent for the whole guide
    std::string text;                               // "text": the words of a comment or reply; "" when missing
    std::string by;                                 // "by": the author's display name
    std::string pc;                                 // "pc": the author's computer name; "" when missing
    std::string at;                                 // "at": the time stamp of the writing

    friend bool operator==(const Entry&, const Entry&) = default;
};

// The entry a parsed file holds, or nothing when it breaks a member rule:
// formatVersion, id, action, by and at are required; formatVersion must be an
// integer from 0 to 4,294,967,295; action one of "comment", "resolve",
// "reopen" exactly; every text member a string; null is accepted only in
// thread and stepId (where it means absent). Members of other names are
// ignored. The id is not compared with any file name here.
[[nodiscard]] std::optional<Entry> comment_entry_from_json(const json::Value& value);

// The entry as its file holds it: pretty JSON, members in declared order,
// thread and stepId written as null when absent.
[[nodiscard]] std::string comment_entry_json(const Entry& entry);

// The valid entries of a "comments" folder in log order: ascending by at, then
// by id, both byte by byte. A folder that cannot be listed (most often: no
// comments yet) gives an empty log.
[[nodiscard]] std::vector<Entry> read_comment_log(const Path& comments_folder, FileSystem& fs = default_file_system());

// The loop step of read_comment_log: the next entry of the listing whose name
// ends with ".json" (exactly, lower case), whose file reads as JSON within the
// store's size limit, follows the member rules and whose id equals the file
// name less ".json"; nothing at the end of the listing.
[[nodiscard]] std::optional<Entry> next_comment_entry(FolderCursor& cursor, FileSystem& fs = default_file_system());

// Whose view of the threads is built: "mine" marks what this name on this PC
// wrote. The guide summaries, which only count open threads, pass two empty
// texts.
struct CommentViewer {
    std::string name;
    std::string pc;
};

struct CommentReply {
    std::string id;
    std::string text;
    std::string by;
    std::string at;
    bool mine = false;  // by and pc both equal the viewer's, byte for byte

    friend bool operator==(const CommentReply&, const CommentReply&) = default;
};

struct CommentResolution {
    std::string by;
    std::string at;

    friend bool operator==(const CommentResolution&, const CommentResolution&) = default;
};

struct CommentThread {
    std::string id;  // the opener's
    std::string text;
    std::string by;
    std::string at;
    bool mine = false;
    std::optional<std::string> step_id;
    std::vector<CommentReply> replies;          // in log order
    std::optional<CommentResolution> resolved;  // absent while open

    [[nodiscard]] bool is_open() const noexcept { return !resolved.has_value(); }
    friend bool operator==(const CommentThread&, const CommentThread&) = default;
};

// Folds a log (in log order) into its threads, in the log order of their
// openers. Replies, resolves and reopens apply to the opener they name even
// when they sort before it (PCs' clocks differ); the last resolve or reopen in
// log order decides. Entries naming no opener (a reply to a reply, an unknown
// or refused opener, a resolve without a thread) change nothing.
[[nodiscard]] std::vector<CommentThread> build_comment_threads(std::span<const Entry> log, const CommentViewer& viewer);

}  // namespace pavix::library
