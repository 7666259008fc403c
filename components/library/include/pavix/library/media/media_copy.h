#pragma once
// Copying a recording's screenshots into a guide's "media" folder under the
// media ids the guide will use, when part of a recording is inserted into an
// existing guide. All or nothing: either every picture arrives, or none that
// this call wrote stays behind.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

struct MediaCopyItem {
    Path source;     // an existing picture file
    std::string id;  // the media id it gets in the guide: "<id>.webp"
};

// In this order: the errors of resolve_guide_folder; InvalidId ("image")
// for the first id that breaks the id rule, before anything is created;
// Storage when the "media" folder cannot be made (it is made even for an
// empty list). Then each item in list order is read with read_media_file
// (ImageNotFound, or Storage above 104,857,600 bytes) and written with the
// create-new writer (Storage, also when the id exists already or comes twice).
// At the first failure every file this call wrote is deleted again (failures
// to delete are ignored) and the failure answered. Sources are left in
// place; pictures that were in "media" before are never touched.
//
// Takes no lock: the caller checks the guide's edit lock, and the create-new
// writes make two copies to one id fail instead of overwriting each other.
[[nodiscard]] std::expected<void, LibraryError> copy_media_into_guide(const Path& library_root,
                                                                      std::string_view guide_id,
                                                                      std::span<const MediaCopyItem> items,
                                                                      FileSystem& fs = default_file_system());

}  // namespace pavix::library
