#pragma once
// The end of the application's work as the process ends. Work still under
// way once the application stops waiting for it is cut short: from
// close_file_writes() on, every call of the real file system that would
// change something fails at once (IoErrorKind::other, kWritesClosedText),
// so the work either answers soon or never applies. Only the removal of a
// temporary file of its own, which its failure path does, still goes
// through. Temporary files whose work never came back are known
// (UnfinishedTemporary) and removed by remove_unfinished_temporaries() as
// the process ends. A change already made is never held back from its
// answer by what follows it (sync_folder_after_commit).

#include <chrono>
#include <string_view>

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

inline constexpr std::string_view kWritesClosedText = "the application is quitting";

// From now on, for the rest of the process.
void close_file_writes() noexcept;
[[nodiscard]] bool file_writes_closed() noexcept;
// Opens them again, for a test that cuts work short and then goes on in the
// same process; no work may be under way.
void reopen_file_writes_for_testing() noexcept;

// Forces a folder's entries to the disk after the rename that made a change
// (the commit): best effort, since the change is made whatever becomes of
// the sync. It is waited for while writes are open; once they close the
// caller goes on without it (the sync ends on its own, or with the
// process), so a call whose change is made answers however slow the disk.
// Nothing is synced once writes are closed. `fs` must outlive a sync left
// to run: the default file system and the ones the application installs
// live as long as the process.
void sync_folder_after_commit(FileSystem& fs, const Path& folder);
// How long a thread that runs folder syncs waits for more work before it
// ends (a second by default): a test that forks waits until no such thread
// is left, since a thread that runs at the fork may hold what the child
// then needs.
void set_folder_sync_idle_for_testing(std::chrono::milliseconds idle) noexcept;

// Notes a temporary file, being written, for as long as it lives: one whose
// work is cut short is removed as the process ends; until then it may be
// removed after writes closed.
class UnfinishedTemporary {
public:
    explicit UnfinishedTemporary(Path path);
    ~UnfinishedTemporary();
    UnfinishedTemporary(const UnfinishedTemporary&) = delete;
    UnfinishedTemporary& operator=(const UnfinishedTemporary&) = delete;

private:
    Path path_;
};

// Whether `path` is a temporary file still noted.
[[nodiscard]] bool is_unfinished_temporary(const Path& path);

// Removes every temporary file still noted, without waiting on a thread
// that may be in the middle of noting one (it gives up after a short try).
void remove_unfinished_temporaries() noexcept;

}  // namespace pavix::library
