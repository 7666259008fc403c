#pragma once
// Edit locks: the ".lock" file in a guide's folder tells every copy of the
// application that reaches the library (on this PC, or on another one that
// shares or syncs the folder) which lock session is editing the guide.
//
// These are plain functions that know nothing of the application's services:
// the caller passes the library folder, the guide id and its own session.
// Nothing but the file system serialises PCs: a free guide's lock is created
// without replacing anything, so of two sessions that take it at the same
// moment one gets it; a take-over replaces the file and the last rename wins,
// the loser learning it at its next refresh or guarded write. Every write
// goes through a complete temporary file, so a reader never sees half a lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pavix/json/writer.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

// One lock, with its members in file order.
struct EditLock {
    std::string name;           // display name of the holder
    std::string pc;             // computer the holder runs on
    std::string session;        // lock session of the holding run (32 hex digits)
    std::uint64_t counter = 0;  // 0 when taken, one more at each refresh
    std::string since;          // time stamp of the taking; refreshes keep it

    friend bool operator==(const EditLock&, const EditLock&) = default;
};

// Who asks for a lock, or writes a record to finish a command later.
struct LockOwner {
    std::string name;
    std::string pc;
    std::string session;
    // The OS account the run runs as (DOMAIN\name, or the name alone; empty
    // when unknown). No lock file holds it; the records a command leaves to
    // finish later do, since the application runs once per account and PC
    // while display names repeat ("Someone").
    std::string user;
};

// A ".lock" larger than this is no lock (a file of exactly this size is read).
inline constexpr std::uint64_t kEditLockFileLimit = 65'536;

// The holder named when a lock file exists but cannot be read.
inline constexpr std::string_view kUnknownLockHolder = "Someone else";

// What a lock file says.
struct LockFileReading {
    enum class State {
        none,        // missing, too large, or not a valid lock: anyone may write the guide
        held,        // a valid lock
        unreadable,  // there, but an I/O error other than "not found" kept it from being read
    };
    State state = State::none;
    EditLock lock;                 // for held
    std::optional<IoError> error;  // for unreadable

    [[nodiscard]] static LockFileReading none() { return {}; }
    [[nodiscard]] static LockFileReading held(EditLock lock) { return {State::held, std::move(lock), std::nullopt}; }
    [[nodiscard]] static LockFileReading unreadable(IoError error) { return {State::unreadable, {}, std::move(error)}; }
};

// Reads a lock file. The whole file must be one JSON value with nothing but
// white space around it: an object with each of "name", "pc", "session",
// "counter" and "since" exactly once (other members skipped, a member given
// twice invalid), or an array of the five values in that order; the texts are
// strings and counter an integer from 0 to 2^64 - 1. A missing file, one
// larger than kEditLockFileLimit, and one that breaks these rules read as
// none; any other I/O failure (access denied, a failing disk) reads as
// unreadable, so that a lock nobody can see is never taken for a free guide.
[[nodiscard]] LockFileReading read_edit_lock(const Path& lock_file, FileSystem& fs = default_file_system());

// The lock in its file form: pretty JSON with the five members in order, no
// line break after the closing brace.
[[nodiscard]] std::string edit_lock_json(const EditLock& lock);

// Appends the member "lock" with the lock's five members in file order to the
// object that `writer` has open (compact in the payloads, which are written
// with a compact writer).
void serialize_lock_member(json::Writer& writer, const EditLock& lock);

// Replaces the lock file atomically. Storage when writing fails.
[[nodiscard]] std::expected<void, LibraryError> write_edit_lock(const Path& lock_file, const EditLock& lock,
                                                                FileSystem& fs = default_file_system());

// The ".lock" path of a resolved guide folder.
[[nodiscard]] Path edit_lock_path(const Path& guide_folder);

// A guide's lock: nothing when there is none, the lock, or — for a lock file
// that cannot be read — a lock naming kUnknownLockHolder with an empty session.
// Fails with the errors of resolve_guide_folder.
[[nodiscard]] std::expected<std::optional<EditLock>, LibraryError> read_guide_lock(
    const Path& library_root, std::string_view guide_id, FileSystem& fs = default_file_system());

// The guard of every change to a guide: true when the guide has no lock (a
// missing, oversized or invalid file) or its lock names `session`; false when
// another session holds it or the lock file cannot be read. Fails with the
// errors of resolve_guide_folder.
[[nodiscard]] std::expected<bool, LibraryError> session_holds_lock(const Path& library_root, std::string_view guide_id,
                                                                   std::string_view session,
                                                                   FileSystem& fs = default_file_system());

enum class TakeOver { no, yes };

struct Acquired {
    EditLock lock;  // the lock the caller now holds
};
struct HeldByOther {
    EditLock lock;  // the other session's lock, as read
};
using AcquireOutcome = std::variant<Acquired, HeldByOther>;

// Takes a guide's lock for `owner`:
// - a lock of the owner's own session is answered as read, unwritten;
// - another session's lock (or an unreadable one) is answered as HeldByOther
//   unless `take_over` is yes;
// - otherwise a new lock (counter 0, since now) is written. For a guide
//   without a lock file it is created without replacing anything: when
//   another run's lock appears meanwhile, that lock is answered as
//   HeldByOther (of two runs taking a free guide at once, one gets it). An
//   invalid file, and any lock with `take_over`, is replaced. A failed write
//   is Storage and leaves the previous file.
[[nodiscard]] std::expected<AcquireOutcome, LibraryError> acquire_edit_lock(const Path& library_root,
                                                                            std::string_view guide_id,
                                                                            const LockOwner& owner, TakeOver take_over,
                                                                            FileSystem& fs = default_file_system());

// Deletes the guide's lock file when it names `session`. No lock, another
// session's lock and a file that vanished meanwhile are all success and leave
// whatever is there; another deletion failure is Storage.
[[nodiscard]] std::expected<void, LibraryError> release_edit_lock(const Path& library_root, std::string_view guide_id,
                                                                  std::string_view session,
                                                                  FileSystem& fs = default_file_system());

}  // namespace pavix::library
