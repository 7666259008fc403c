#pragma once
// The recorder's durable writes: a crash or a power cut leaves either the old
// file or the complete new one, never a torn file under the final name. The
// recording journal writes every entry through write_file_via_tmp and every
// screenshot through write_new_file_durably; session files, preferences and
// retaken screenshots use them too.
//
// Unlike the library's atomic writer (atomic_write.h), these create missing
// folders, and the temporary name is fixed rather than unique: a leftover from
// an interrupted write is found and removed by the next write of the same
// target. Nothing here logs; callers decide how to report.

#include <expected>
#include <span>

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

// Replaces `target` with `bytes`. The bytes go to "<name>.tmp" beside it
// (00000000000000000001.json through 00000000000000000001.json.tmp; a name
// without an extension, or with one that is not text, through
// "<stem>.data.tmp"), created new and flushed to the disk; it is then renamed
// over the target while still open, and the folder is flushed.
//
// Missing folders are created. On failure the temporary file is deleted and
// the error of the failing step returned; an existing temporary file makes
// the creation fail, so that one call fails and removes it, and the next call
// succeeds.
[[nodiscard]] std::expected<void, IoError> write_file_via_tmp(const Path& target, std::span<const std::byte> bytes,
                                                              FileSystem& fs = default_file_system());

// Creates `path` with `bytes`, flushed to the disk, creating missing folders.
// Fails with already_exists without touching anything when the name is taken.
// When writing, flushing or closing fails the new file is deleted again, so a
// full disk leaves no partial file.
[[nodiscard]] std::expected<void, IoError> write_new_file_durably(const Path& path, std::span<const std::byte> bytes,
                                                                  FileSystem& fs = default_file_system());

}  // namespace pavix::library
