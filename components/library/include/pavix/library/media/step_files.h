#pragma once
// Finding every step file of a guide: its own "steps" folder and the "steps"
// folder of each saved version ("versions\<version id>\steps"). The burn-in
// of blurred areas walks them all, since saved versions name pictures of the
// guide's own "media" folder.

#include <cstddef>
#include <optional>
#include <vector>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/util/folder_cursor.h"

namespace pavix::library {

// The path of the next entry whose name has the extension "json" exactly
// (the text after the last dot, in lower case; ".json", "notes.JSON" and
// "a.json.tmp" do not count), whatever kind of entry it is; entries that
// cannot be read are passed over. Nothing at the end of the listing.
[[nodiscard]] std::optional<Path> next_json_file_in_folder(FolderCursor& cursor);

// A walk over the ".json" files of a list of folders, one folder after the
// other. A folder that cannot be listed (missing, not a folder, no access)
// is skipped without a report. Only files count: an entry that is a folder,
// a link to anything but a file, a pipe or a device is passed over, so a
// stray folder named "x.json" cannot stop a reader of step files.
class StepFileWalk {
public:
    explicit StepFileWalk(std::vector<Path> folders, FileSystem& fs = default_file_system())
        : folders_(std::move(folders)), fs_(fs) {}

private:
    friend std::optional<Path> next_step_file(StepFileWalk& walk);

    std::vector<Path> folders_;
    std::size_t next_folder_ = 0;
    std::optional<FolderCursor> listing_;
    FileSystem& fs_;
};

// The next step file of the walk, or nothing once every folder is done.
[[nodiscard]] std::optional<Path> next_step_file(StepFileWalk& walk);

// Every step file of a guide and of its saved versions, sorted by path
// (component by component, so the guide's own "steps" come before
// "versions"). Versions are the entries of "versions" that are real folders
// (not links); a version without "steps", or no "versions" at all, adds
// nothing. Never fails.
[[nodiscard]] std::vector<Path> walk_guide_step_files(const Path& guide_folder, FileSystem& fs = default_file_system());

}  // namespace pavix::library
