#pragma once
// The program's one definition of safe file writing. A reader, another PC on
// a shared folder, or the next start after a crash sees either the old file or
// the complete new one, never a torn one under the final name.
//
// Nothing here logs; callers decide. Parent folders are not created.

#include <expected>
#include <span>

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

// Writes every byte through repeated single writes; a write interrupted by a
// signal is repeated; a write that takes no bytes fails with write_zero
// ("failed to write whole buffer").
[[nodiscard]] std::expected<void, IoError> write_all_bytes(WritableFile& file, std::span<const std::byte> bytes);

// Replaces `target` with `bytes`: writes "<name>.<32 hex digits>.tmp" beside
// it (created new), forces it to disk, renames it over the target and forces
// the folder to disk. On failure the temporary file is removed and the target
// keeps its old content (a crash may leave the ".tmp" file, which the stale
// leftover cleanup removes later). A target without a folder fails with "the
// file has no folder", one whose name is missing or not UTF-8 with "the file
// name is not valid text", before anything touches the disk.
[[nodiscard]] std::expected<void, IoError> write_file_atomically(const Path& target, std::span<const std::byte> bytes,
                                                                 FileSystem& fs = default_file_system());
// The same, the file open to `access` (FileAccess::owner: the user's own
// business, from the temporary file's first moment).
[[nodiscard]] std::expected<void, IoError> write_file_atomically(const Path& target, std::span<const std::byte> bytes,
                                                                 FileSystem& fs, FileAccess access);

// Creates `path` with `bytes`, failing with already_exists (and leaving the
// existing entry untouched) when the name is taken. The bytes go to a
// temporary file beside it first, which is forced to disk and then renamed
// to `path` without replacing anything, so not even a crash leaves a
// half-written file under the final name.
[[nodiscard]] std::expected<void, IoError> write_new_library_file(const Path& path, std::span<const std::byte> bytes,
                                                                  FileSystem& fs = default_file_system());

// Creates `path` with `bytes`, forced to disk, directly under its own name:
// for the files of a staging folder that is renamed into place only once
// every file in it is complete, so that no reader meets a torn file under a
// guide's name (a crash leaves the staging folder to the cleanup of stale
// leftovers). The folder is not forced to disk here; the caller does that
// once for each folder before the rename. Fails with already_exists (leaving
// the existing entry untouched) when the name is taken; a failed write,
// flush or close removes the new file again.
[[nodiscard]] std::expected<void, IoError> write_new_staged_file(const Path& path, std::span<const std::byte> bytes,
                                                                 FileSystem& fs = default_file_system());

}  // namespace pavix::library
