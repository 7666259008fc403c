#pragma once
// Where an export goes when the user has set an export folder rather than
// picking a file: the folder must be a folder on a drive of this PC, the name
// a bare file name, and an existing file is never replaced: a numbered name,
// "guide (2).pdf", "guide (3).pdf" and so on, is chosen instead. The writer of
// exported documents and the guide-package export both check their
// destination here, and rely on its codes and messages.

#include <expected>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/util/windows_path.h"
#include "system/command_error.h"

namespace pavix::app {

inline constexpr std::string_view kExportFolderMissing =
    "The export folder isn't available. Choose another in Settings.";
inline constexpr std::string_view kExportNameInvalid = "The file name isn't valid.";
inline constexpr std::string_view kExportNamesTaken = "Too many files with that name already.";

// The highest number tried in a numbered name.
inline constexpr int kLastExportNumber = 998;

// The stem and extension a numbered name is made from: split at the last "."
// unless that is the name's first character; without one, the whole name is
// the stem and the extension is empty.
struct ExportNameParts {
    std::string_view stem;
    std::string_view extension;
};
[[nodiscard]] ExportNameParts split_export_name(std::string_view name) noexcept;

// The folder joined with the name, or with the first numbered name
// "{stem} ({n}).{extension}" (n from 2 to 998) where nothing exists, a link
// whose target exists counting as taken. Refusals:
//   "folderMissing": the folder is not a drive path by `rules` (shares and
//       device paths are not), or not an existing folder (a link to one counts);
//   "notExportFile" "The file name isn't valid.": the name is empty, "." or
//       "..", or holds "/", "\" or ":";
//   "storage" "Too many files with that name already.": every name is taken.
// The extension is not checked here.
[[nodiscard]] std::expected<library::Path, CommandError> check_export_destination(
    std::string_view folder, std::string_view name, library::FileSystem& fs = library::default_file_system(),
    library::PathRules rules = library::kNativePathRules);

}  // namespace pavix::app
