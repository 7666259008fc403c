#include "pavix/library/fs/durable_write.h"

#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/fs/write_gate.h"

namespace pavix::library {

namespace {

// "<name>.tmp" beside the target; "<stem>.data.tmp" when the name has no
// extension (no dot after its first character) or one that is not UTF-8.
std::expected<Path, IoError> temporary_path_for(const Path& target) {
    const std::string name = target.filename().native();
    if (name.empty() || name == "." || name == "..") {
        return std::unexpected(IoError(IoErrorKind::invalid_input, "the path names no file"));
    }
    const std::size_t dot = name.rfind('.');
    std::string temporary;
    if (dot == std::string::npos || dot == 0) {
        temporary = name + ".data.tmp";
    } else if (!base::is_valid_utf8(std::string_view(name).substr(dot + 1))) {
        temporary = name.substr(0, dot) + ".data.tmp";
    } else {
        temporary = name + ".tmp";
    }
    return target.parent_path() / temporary;
}

std::expected<void, IoError> create_parent_folders(FileSystem& fs, const Path& file) {
    const Path parent = file.parent_path();
    if (parent.empty()) return {};
    return fs.create_folder_all(parent);
}

// The new name lives in the folder, so the folder is flushed too. Best effort,
// as in the library's atomic writer: the file is complete and in place by now,
// and some file systems (network shares, FUSE) refuse to flush a folder.
void flush_folder_of(FileSystem& fs, const Path& file) {
    const Path parent = file.parent_path();
    sync_folder_after_commit(fs, parent.empty() ? Path(".") : parent);
}

}  // namespace

std::expected<void, IoError> write_file_via_tmp(const Path& target, std::span<const std::byte> bytes, FileSystem& fs) {
    const Path temporary = PAVIX_TRY(temporary_path_for(target));
    PAVIX_TRY(create_parent_folders(fs, target));
    auto file = fs.create_new(temporary);
    if (!file) {
        // Most often a leftover of an interrupted write: remove it so that the
        // next write of this target goes through.
        (void)fs.remove_file(temporary);
        return std::unexpected(file.error());
    }
    auto written = write_all_bytes(**file, bytes);
    if (written) written = (*file)->sync();
    if (written) written = fs.rename_replace(temporary, target);
    if (written) written = (*file)->close();
    if (!written) {
        file->reset();  // closes it if still open
        (void)fs.remove_file(temporary);
        return written;
    }
    flush_folder_of(fs, target);
    return {};
}

std::expected<void, IoError> write_new_file_durably(const Path& path, std::span<const std::byte> bytes,
                                                    FileSystem& fs) {
    PAVIX_TRY(create_parent_folders(fs, path));
    auto file = PAVIX_TRY(fs.create_new(path));
    auto written = write_all_bytes(*file, bytes);
    if (written) written = file->sync();
    if (written) written = file->close();
    if (!written) {
        file.reset();
        (void)fs.remove_file(path);
        return written;
    }
    flush_folder_of(fs, path);
    return {};
}

}  // namespace pavix::library
