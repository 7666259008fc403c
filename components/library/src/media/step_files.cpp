#include "pavix/library/media/step_files.h"

#include <algorithm>

#include "util/file_names.h"

namespace pavix::library {

namespace {

// The next readable entry named "*.json", with its kind as listed.
const FolderEntry* next_json_entry(FolderCursor& cursor) {
    while (const auto* entry = cursor.next()) {
        if (*entry && has_json_extension((*entry)->name)) return &**entry;
    }
    return nullptr;
}

bool is_file(const Path& path, const FolderEntry& entry, FileSystem& fs) {
    if (entry.kind == FileKind::file) return true;
    if (entry.kind != FileKind::symlink) return false;
    const auto target = fs.metadata(path);
    return target && target->kind == FileKind::file;
}

}  // namespace

std::optional<Path> next_json_file_in_folder(FolderCursor& cursor) {
    if (const FolderEntry* entry = next_json_entry(cursor)) return cursor.folder() / entry->name;
    return std::nullopt;
}

std::optional<Path> next_step_file(StepFileWalk& walk) {
    for (;;) {
        if (walk.listing_) {
            while (const FolderEntry* entry = next_json_entry(*walk.listing_)) {
                Path path = walk.listing_->folder() / entry->name;
                if (is_file(path, *entry, walk.fs_)) return path;
            }
            walk.listing_.reset();
        }
        if (walk.next_folder_ == walk.folders_.size()) return std::nullopt;
        if (auto listing = FolderCursor::open(walk.folders_[walk.next_folder_++], walk.fs_)) {
            walk.listing_.emplace(std::move(*listing));
        }
    }
}

std::vector<Path> walk_guide_step_files(const Path& guide_folder, FileSystem& fs) {
    std::vector<Path> folders{guide_folder / "steps"};
    if (auto versions = FolderCursor::open(guide_folder / "versions", fs)) {
        while (auto version = next_subfolder_entry(*versions)) folders.push_back(*version / "steps");
    }
    StepFileWalk walk(std::move(folders), fs);
    std::vector<Path> files;
    while (auto file = next_step_file(walk)) files.push_back(std::move(*file));
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace pavix::library
