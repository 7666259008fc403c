#pragma once
// Fingerprints: short texts computed from the folder listings of one guide or
// of a whole library, so that the page can poll them and reload when they
// change. Only listings and metadata are read (names, sizes, folder flags,
// modification times), never contents; whoever changed something, the text
// changes.
//
// The bytes hashed (SipHash-1-3 with zero keys, integers little-endian):
// - an entry: 8 bytes 1, 8 bytes name length, the name's bytes, then — when
//   its metadata (links followed) can be read — 8 bytes size, 1 byte folder
//   flag, 16 bytes modification time in nanoseconds since 1970 (0 before);
// - a folder: its entries sorted by name (byte order), or one byte 0 when it
//   cannot be listed (so a missing folder differs from an empty one);
// - a guide: the folders of the guide itself, then its "steps", "comments",
//   "drafts" and "deleted" folders.
// The text is the digest as 16 lower-case hexadecimal digits.

#include <expected>
#include <string>
#include <string_view>

#include "pavix/base/hash.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

// Feeds one folder's record.
void hash_folder_listing(base::SipHasher13& hasher, const Path& folder, FileSystem& fs = default_file_system());

// Feeds one guide folder's record.
void hash_guide_folder(base::SipHasher13& hasher, const Path& guide_folder, FileSystem& fs = default_file_system());

// The guide's fingerprint. Fails only with the errors of resolve_guide_folder.
[[nodiscard]] std::expected<std::string, LibraryError> guide_fingerprint(const Path& library_root,
                                                                         std::string_view guide_id,
                                                                         FileSystem& fs = default_file_system());

// The library's fingerprint: for every sub-folder of "guides" (staging
// folders and other non-guides included, links excluded), sorted by name, the
// entry's name (8 bytes 1, 8 bytes length, the bytes) and its guide record.
// Storage when "guides" cannot be listed.
[[nodiscard]] std::expected<std::string, LibraryError> library_fingerprint(const Path& library_root,
                                                                           FileSystem& fs = default_file_system());

}  // namespace pavix::library
