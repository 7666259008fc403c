#pragma once
// The no-replace rename for file systems that refuse the no-replace flag.
//
// renameat2(RENAME_NOREPLACE) moves an entry in one step and refuses any
// entry at the target, an empty folder included. The Linux NFS client and
// FUSE file systems without rename2 answer the flag itself with EINVAL
// (ENOSYS or EOPNOTSUPP elsewhere), and plain rename() would replace a file
// or an empty folder at the target. This is the way there without the flag,
// built from the facade's own calls so that a FaultyFileSystem can fail each
// of its steps.

#include <expected>

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

// Whether a no-replace rename's errno means that the file system refuses the
// flag rather than the move (EINVAL, ENOSYS, EOPNOTSUPP). EINVAL also answers
// a folder moved into itself; the steps below then fail with it again.
[[nodiscard]] bool is_no_replace_flag_refusal(int os_code) noexcept;

// Moves `from` to `to` without the no-replace flag, failing with
// already_exists when an entry stands at `to`:
//   - anything but a folder gets `to` as a second hard link, which the file
//     system creates only where no entry has that name, in one step (NFS
//     included); then the name `from` goes. Should that removal fail, the
//     new name goes again and the move fails: the caller sees the entry
//     under one of its two names, never both;
//   - a folder is renamed once `to` has been found empty of any entry.
//     Between that look and the rename an empty folder made at `to` would
//     be replaced (a folder with anything in it, or a file, still makes the
//     rename fail): such a folder holds nothing to lose.
[[nodiscard]] std::expected<void, IoError> rename_no_replace_by_steps(FileSystem& fs, const Path& from, const Path& to);

}  // namespace pavix::library
