#pragma once
// Where a guide lives in a library folder, and the two small read-only
// answers about one guide (its side files and its media statistics).
//
// A library root holds its guides in "guides"; a guide is the folder named by
// its id there, and counts as a guide only while it holds "guide.json" as a
// file. Stateless: no cache, no lock, any thread.

#include <cstdint>
#include <expected>
#include <string_view>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

// The root joined with "guides"; no file-system access.
[[nodiscard]] Path guides_folder(const Path& library_root);

// The guide's folder. InvalidId ("guide") when the id breaks the id rule,
// tested before the disk is looked at; GuideNotFound when "guide.json" (links
// followed) is missing, unreachable or not a file. Reads no content.
[[nodiscard]] std::expected<Path, LibraryError> resolve_guide_folder(const Path& library_root,
                                                                     std::string_view guide_id,
                                                                     FileSystem& fs = default_file_system());

// The contents of "password-lock.json" and "history.json", each null when
// missing or unusable. The page answers it as {"lock", "history"}.
struct GuideMeta {
    json::Value lock;
    json::Value history;
};
[[nodiscard]] std::expected<GuideMeta, LibraryError> read_guide_meta(const Path& library_root,
                                                                     std::string_view guide_id,
                                                                     FileSystem& fs = default_file_system());

// pictures: the entries of "media" named like a picture ("<id>.webp", any
// case, not "<id>.thumb.webp"), judged by name alone; bytes: the size of all
// files below the guide folder. Parts that cannot be listed count 0.
struct GuideStats {
    std::uint64_t pictures = 0;
    std::uint64_t bytes = 0;
};
[[nodiscard]] std::expected<GuideStats, LibraryError> guide_media_stats(const Path& library_root,
                                                                        std::string_view guide_id,
                                                                        FileSystem& fs = default_file_system());

// The total size of every entry below a folder, taken from the listings alone
// (no file is opened). Never follows a link (a link adds its own size),
// walks without recursion, and counts a folder that cannot be listed (the
// given one included) and an entry that cannot be read as 0.
[[nodiscard]] std::uint64_t folder_size_bytes(const Path& folder, FileSystem& fs = default_file_system());

}  // namespace pavix::library
