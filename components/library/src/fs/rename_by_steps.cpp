#include "pavix/library/fs/rename_by_steps.h"

#include <cerrno>

#include "pavix/base/try.h"

namespace pavix::library {

namespace {

std::unexpected<IoError> taken() { return std::unexpected(IoError::from_os(EEXIST)); }

std::expected<void, IoError> fail_if_taken(FileSystem& fs, const Path& to) {
    auto there = fs.symlink_metadata(to);
    if (there) return taken();
    if (there.error().kind() != IoErrorKind::not_found) return std::unexpected(there.error());
    return {};
}

std::expected<void, IoError> move_by_link(FileSystem& fs, const Path& from, const Path& to) {
    PAVIX_TRY(fs.hard_link(from, to));
    if (auto removed = fs.remove_file(from); !removed) {
        // `to` is the link made a moment ago: nobody else could have made it.
        (void)fs.remove_file(to);
        return removed;
    }
    return {};
}

// A folder has no second name to take. Ask whether the target is free, as
// the store's own steps do before each folder move, then rename once.
//
// Claiming the target first with a mkdir and renaming over that claim would
// be no more atomic: an empty folder stands under the final name in between
// all the same, and a crash there leaves it behind for good, blocking the
// name (a version restore's "steps" folder, say, which the clean-up of stale
// leftovers could then no longer put back). The look leaves nothing behind.
std::expected<void, IoError> move_folder(FileSystem& fs, const Path& from, const Path& to) {
    PAVIX_TRY(fail_if_taken(fs, to));
    auto moved = fs.rename_replace(from, to);
    if (!moved) {
        // A folder with entries (ENOTEMPTY or EEXIST) or a file (ENOTDIR) got there first.
        const IoErrorKind kind = moved.error().kind();
        const bool maybe_taken = kind == IoErrorKind::folder_not_empty || kind == IoErrorKind::already_exists ||
                                 kind == IoErrorKind::not_a_folder;
        if (maybe_taken && fs.symlink_metadata(to)) return taken();
    }
    return moved;
}

}  // namespace

bool is_no_replace_flag_refusal(int os_code) noexcept {
    return os_code == EINVAL || os_code == ENOSYS || os_code == EOPNOTSUPP;
}

std::expected<void, IoError> rename_no_replace_by_steps(FileSystem& fs, const Path& from, const Path& to) {
    const FileMetadata source = PAVIX_TRY(fs.symlink_metadata(from));
    if (source.kind == FileKind::folder) return move_folder(fs, from, to);
    return move_by_link(fs, from, to);
}

}  // namespace pavix::library
