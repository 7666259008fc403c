#include "pavix/library/fs/atomic_write.h"

#include <algorithm>

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/fs/write_gate.h"
#include "pavix/library/util/unique_suffix.h"

namespace pavix::library {

namespace {

struct TempBeside {
    Path folder;     // where both names live; "." for a bare relative name
    Path temporary;  // "<name>.<suffix>.tmp" in that folder
};

std::expected<TempBeside, IoError> temp_path_beside(const Path& target) {
    // A path that is only a root (or nothing) has no folder to write into.
    if (target.empty() || target.relative_path().empty()) {
        return std::unexpected(IoError(IoErrorKind::other, "the file has no folder"));
    }
    const Path name = target.filename();
    const std::string& name_bytes = name.native();
    if (name_bytes.empty() || name_bytes == "." || name_bytes == ".." || !base::is_valid_utf8(name_bytes)) {
        return std::unexpected(IoError(IoErrorKind::other, "the file name is not valid text"));
    }
    const Path parent = target.parent_path();
    TempBeside out{.folder = parent.empty() ? Path(".") : parent, .temporary = {}};
    out.temporary = parent / (name_bytes + "." + unique_temp_suffix() + ".tmp");
    return out;
}

// Creates `path`, writes, forces to disk and closes it. On failure the file
// is closed and deleted (a failure of the deletion is ignored).
std::expected<void, IoError> write_new_file(FileSystem& fs, const Path& path, std::span<const std::byte> bytes,
                                            FileAccess access = FileAccess::everyone) {
    auto file = PAVIX_TRY(fs.create_new(path, access));
    auto written = write_all_bytes(*file, bytes);
    if (written) written = file->sync();
    if (written) written = file->close();
    if (!written) {
        file.reset();  // closes it if still open
        (void)fs.remove_file(path);
    }
    return written;
}

// The new name lives in the folder: without forcing the folder too, a power
// cut can bring back the previous state of the name. Best effort: the rename
// has happened and every reader sees the new content, and some file systems
// (network shares, FUSE) refuse to flush a folder at all.
void sync_folder_after_rename(FileSystem& fs, const Path& folder) { sync_folder_after_commit(fs, folder); }

}  // namespace

std::expected<void, IoError> write_all_bytes(WritableFile& file, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        auto written = file.write_some(bytes);
        if (!written) {
            if (written.error().kind() == IoErrorKind::interrupted) continue;
            return std::unexpected(written.error());
        }
        if (*written == 0) return std::unexpected(IoError::write_zero());
        bytes = bytes.subspan(std::min(*written, bytes.size()));
    }
    return {};
}

namespace {

using RenameFn = std::expected<void, IoError> (FileSystem::*)(const Path&, const Path&);

// Both writers: a complete, flushed temporary file beside the target, then
// one rename into place.
std::expected<void, IoError> write_through_temporary(FileSystem& fs, const Path& target,
                                                     std::span<const std::byte> bytes, RenameFn rename,
                                                     FileAccess access = FileAccess::everyone) {
    const TempBeside temp = PAVIX_TRY(temp_path_beside(target));
    const UnfinishedTemporary unfinished(temp.temporary);
    PAVIX_TRY(write_new_file(fs, temp.temporary, bytes, access));
    if (auto renamed = (fs.*rename)(temp.temporary, target); !renamed) {
        (void)fs.remove_file(temp.temporary);
        return renamed;
    }
    sync_folder_after_rename(fs, temp.folder);
    return {};
}

}  // namespace

std::expected<void, IoError> write_file_atomically(const Path& target, std::span<const std::byte> bytes,
                                                   FileSystem& fs) {
    return write_through_temporary(fs, target, bytes, &FileSystem::rename_replace);
}

std::expected<void, IoError> write_file_atomically(const Path& target, std::span<const std::byte> bytes, FileSystem& fs,
                                                   FileAccess access) {
    return write_through_temporary(fs, target, bytes, &FileSystem::rename_replace, access);
}

std::expected<void, IoError> write_new_library_file(const Path& path, std::span<const std::byte> bytes,
                                                    FileSystem& fs) {
    return write_through_temporary(fs, path, bytes, &FileSystem::rename_no_replace);
}

std::expected<void, IoError> write_new_staged_file(const Path& path, std::span<const std::byte> bytes, FileSystem& fs) {
    return write_new_file(fs, path, bytes);
}

}  // namespace pavix::library
