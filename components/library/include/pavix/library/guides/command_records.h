#pragma once
// The records a command of several steps keeps in a library to finish or
// undo itself should it be cut short (a restore's journal, a step's pending
// delete note, a move's two records, a burn-in's record, a new guide's step
// after its commit), and the rules everyone follows before acting on one:
//
// - A record names its writer: the run's lock session, its display name, its
//   PC and its OS account ("session", "name", "pc", "user").
// - It is acted on only while its writer is surely no longer at work on it:
//   a record of this run once the command that wrote it has ended (the run
//   takes it on, below); one of an earlier run of the same OS account on the
//   same PC at once, since the application runs once per account and PC;
//   anyone else's only once it is a day old. A display name is no identity:
//   two accounts of one PC may both be "Someone".
// - Nobody acts on a guide whose edit lock a run other than this one and the
//   record's gone writer may hold: a lock refreshed within the last day.
// - A record holds what its command expected to find (digests of files, a
//   stamp of a guide's content); where the guide changed since, the mend
//   keeps the newer work.
//
// The records of one library act only on guides of that library, save a
// move's, which acts on the guides at its two ends only while each end holds
// its half of the move.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/locks/edit_lock.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

// Adds the writer's "name", "pc", "session" and "user" to a record.
void add_writer(json::Object& record, const LockOwner& writer);

// The writer a record names: "name", "pc" and "session" must be texts;
// "user" is "" when missing (a record of an earlier version of this program,
// whose writer can never be told gone).
[[nodiscard]] std::optional<LockOwner> writer_of(const json::Value& record);

enum class WriterState {
    this_run,       // this very run wrote it: its command may still be at work
    gone,           // an earlier run of this OS account on this PC
    maybe_at_work,  // anyone else, or a writer that cannot be told
};
[[nodiscard]] WriterState writer_state(const std::optional<LockOwner>& writer, const LockOwner* self);

// Whether the entry's last-write time (links followed) lies a day or more
// before the clock's now; never for one stamped in the future or unreadable.
[[nodiscard]] bool at_least_a_day_old(const Path& path, FileSystem& fs, const platform::Clock& clock);

// Whether a run other than `self` and a gone `writer` may be editing the
// guide: its ".lock" names another session and was written within the last
// day, or cannot be read. A lock of a gone writer's session is no one's.
[[nodiscard]] bool edit_lock_taken(const Path& guide_folder, const std::optional<LockOwner>& writer,
                                   const LockOwner* self, FileSystem& fs, const platform::Clock& clock);

// Whether the writer of `record` (a file or folder) is surely no longer at
// work on it: it is this run and the record taken on (below); or gone; or
// neither and the record a day old. Without `self` only the age counts.
[[nodiscard]] bool writer_done(const Path& record, const std::optional<LockOwner>& writer, const LockOwner* self,
                               FileSystem& fs, const platform::Clock& clock);

// The clean-up's test before it acts on `record` in `guide_folder`, the
// guide it changes: writer_done, and edit_lock_taken false.
[[nodiscard]] bool may_mend(const Path& record, const std::optional<LockOwner>& writer, const Path& guide_folder,
                            const LockOwner* self, FileSystem& fs, const platform::Clock& clock);

// The records this process has taken on: those its own commands left
// unfinished when they ended (not while they run), and others' it took over
// with a guide's edit lock. Each is kept with the session that took it on.
void take_on_record(const Path& record, std::string_view session);
void drop_taken_record(const Path& record);
[[nodiscard]] bool record_taken_on(const Path& record, std::string_view session);
// The records `session` has taken on inside a guide folder.
[[nodiscard]] std::vector<Path> records_taken_on_in(const Path& guide_folder, std::string_view session);

// Who mends, and what the user is to learn of it.
struct MendingRun {
    // This run: its session, name, PC and OS account. Without it only
    // records a day old are acted on.
    const LockOwner* self = nullptr;
    // The folders of the libraries the user lists: a move's record reaches
    // the other end of the move only in one of these.
    std::vector<Path> libraries;
    // Just before a burn-in's mend deletes an unblurred original picture or
    // its thumbnail (burn_in.h, BeforeOriginalDeleted).
    std::function<void(const Path& file)> before_original_deleted;
    // Told in a sentence what a mend did that the user should know: work
    // kept where a record would have undone it, or records left alone.
    std::function<void(const std::string& what)> tell;

    void say(const std::string& what) const {
        if (tell) tell(what);
    }
};

// A guide's title as the user knows it, to tell of it: its guide.json's
// "title", "Untitled guide" when there is none.
[[nodiscard]] std::string guide_title_of(const Path& guide_folder, FileSystem& fs = default_file_system());

// The FNV-1a 64 digest of a file's bytes (at most kJsonFileLimit) as 16
// lower-case hexadecimal digits; nothing when the file cannot be read.
[[nodiscard]] std::optional<std::string> file_digest(const Path& file, FileSystem& fs = default_file_system());

// A stamp of what an edit of the guide changes, from listings only: the
// names, sizes and times of the guide folder's files and of the entries of
// its "steps", "deleted", "drafts", "comments" and "versions" folders.
// Names beginning with "." (its lock, the commands' records) and temporary
// files are left out, and so are the pictures, whose thumbnails are made
// whenever a guide is shown: a picture changes a guide only with its step.
// 16 lower-case hexadecimal digits.
[[nodiscard]] std::string guide_content_stamp(const Path& guide_folder, FileSystem& fs = default_file_system());

}  // namespace pavix::library
