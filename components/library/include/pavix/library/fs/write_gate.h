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
//
// Each call that changes something is counted while it runs (WriteCall), so
// that the end, once writes are closed, can tell when the last change that
// got through before has landed (wait_for_write_calls), and only then make
// its own last changes (FinalWrites), such as giving back the edit locks
// the work was done under.

#include <chrono>
#include <expected>
#include <string_view>
#include <utility>

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

inline constexpr std::string_view kWritesClosedText = "the application is quitting";

// From now on, for the rest of the process.
void close_file_writes() noexcept;
[[nodiscard]] bool file_writes_closed() noexcept;
// Opens them again, for a test that cuts work short and then goes on in the
// same process; no work may be under way.
void reopen_file_writes_for_testing() noexcept;

// One call of the real file system that changes something, counted from the
// check that writes are open until the call has returned.
class WriteCall {
public:
    WriteCall(WriteCall&& other) noexcept : counted_(std::exchange(other.counted_, false)) {}
    WriteCall& operator=(WriteCall&&) = delete;
    WriteCall(const WriteCall&) = delete;
    WriteCall& operator=(const WriteCall&) = delete;
    ~WriteCall();

private:
    friend std::expected<WriteCall, IoError> begin_write_call() noexcept;
    WriteCall() noexcept = default;
    bool counted_ = true;
};

// A counted call, or the refusal (IoErrorKind::other, kWritesClosedText)
// once writes are closed, save on a thread that makes the final writes.
[[nodiscard]] std::expected<WriteCall, IoError> begin_write_call() noexcept;

// Once writes are closed: waits until no call that got through before is
// still running, or until `until`; answers whether none is.
[[nodiscard]] bool wait_for_write_calls(std::chrono::steady_clock::time_point until) noexcept;

// The application's own last changes as it ends, after every other call's:
// while one lives, this thread's calls go through closed writes.
class FinalWrites {
public:
    FinalWrites() noexcept;
    ~FinalWrites();
    FinalWrites(const FinalWrites&) = delete;
    FinalWrites& operator=(const FinalWrites&) = delete;
};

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
