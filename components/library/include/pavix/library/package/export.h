#pragma once
// Saving a guide as a package file (".zuvpavix"): a ZIP archive with the
// manifest, the guide document, one document per step and the pictures, to
// be given to someone else and imported into another library.
//
// Entries, in this order: "zuvpavix.json", "guide/guide.json",
// "guide/steps/<step id>.json" in step order (all three deflated), then
// "guide/media/<picture id>.webp" (stored: WebP is compressed already), the
// pictures kept as stored in byte order of their ids, then the pixelated ones
// in byte order of their new ids. Every entry is dated 1980-01-01 00:00:00.
//
// What does not travel: the guide's recording session id; a typed value a
// step does not show (also from the step's translated wordings); and, unless
// the stored pictures are asked for, the pixels under the blurred areas of a
// picture: such a step gets a pixelated copy under a new id and no blurred
// areas. Thumbnails are never exported.

#include <expected>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

inline constexpr std::string_view kChoosePackageDestination = "Choose where to save the .zuvpavix file.";
inline constexpr std::string_view kMissingScreenshot =
    "A screenshot this guide uses is missing, so it can't be exported yet. If the library is synced, wait for "
    "syncing to finish and try again.";

// Invalid with kMissingScreenshot for a file that is not there, Storage with
// the error otherwise.
[[nodiscard]] LibraryError missing_screenshot_error(const IoError& error);

// Writes the package of a guide to `destination`, an absolute path to a file
// with the extension ".zuvpavix" (any case) in an existing folder (else
// Invalid kChoosePackageDestination). `include_originals` puts the stored
// pictures in as they are, blurred areas as records only.
//
// The guide and every step pass the document checks (Invalid "This guide
// can't be exported because {}." with the check's message), and every
// picture to pixelate is decoded and encoded, before anything is written.
// The archive goes to "<name>.<32 hex digits>.tmp" beside the destination,
// which is synced, closed and renamed over the destination only when
// complete; after a failure it is deleted and an earlier file at the
// destination is as it was. A picture that is missing answers Invalid
// kMissingScreenshot; one above 100 MiB, and every failed read or write,
// Storage. Runs on the caller's thread; takes no lock.
[[nodiscard]] std::expected<void, LibraryError> export_guide_package(const Path& library_root,
                                                                     std::string_view guide_id, const Path& destination,
                                                                     bool include_originals,
                                                                     FileSystem& fs = default_file_system());

}  // namespace pavix::library
