#include "pavix/library/util/folder_cursor.h"

#include "pavix/base/try.h"

namespace pavix::library {

std::expected<FolderCursor, IoError> FolderCursor::open(const Path& folder, FileSystem& fs) {
    FolderListing entries = PAVIX_TRY(fs.list_folder(folder));
    return FolderCursor(folder, std::move(entries));
}

namespace {

template <class Accept>
std::optional<Path> next_accepted(FolderCursor& cursor, Accept accept) {
    while (const auto* entry = cursor.next()) {
        if (*entry && accept((*entry)->kind)) return cursor.folder() / (*entry)->name;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Path> next_file_entry(FolderCursor& cursor) {
    return next_accepted(cursor, [](FileKind kind) { return kind != FileKind::folder && kind != FileKind::symlink; });
}

std::optional<Path> next_subfolder_entry(FolderCursor& cursor) {
    return next_accepted(cursor, [](FileKind kind) { return kind == FileKind::folder; });
}

}  // namespace pavix::library
