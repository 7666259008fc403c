#pragma once
// A folder listing read one entry at a time. The store's "next entry" steps
// (the next plain file, the next sub-folder, the next draft, the next comment)
// each take one and move it on, so a caller can stop part-way through.

#include <cstddef>
#include <expected>
#include <optional>

#include "pavix/library/fs/file_system.h"

namespace pavix::library {

class FolderCursor {
public:
    // Lists `folder` (links followed to reach it). Fails when it cannot be
    // listed at all: missing, not a folder, access denied.
    [[nodiscard]] static std::expected<FolderCursor, IoError> open(const Path& folder,
                                                                   FileSystem& fs = default_file_system());

    [[nodiscard]] const Path& folder() const noexcept { return folder_; }

    // The next entry as the listing reported it (links not followed), an
    // error in place of an entry that could not be read, or nullptr at the end.
    [[nodiscard]] const std::expected<FolderEntry, IoError>* next() noexcept {
        return position_ < entries_.size() ? &entries_[position_++] : nullptr;
    }

private:
    FolderCursor(Path folder, FolderListing entries) : folder_(std::move(folder)), entries_(std::move(entries)) {}

    Path folder_;
    FolderListing entries_;
    std::size_t position_ = 0;
};

// The path of the next entry that the listing reports as neither a folder nor
// a symbolic link (plain files, and such oddities as pipes). Unreadable
// entries are passed over; nothing at the end of the listing.
[[nodiscard]] std::optional<Path> next_file_entry(FolderCursor& cursor);

// The path of the next entry that the listing reports as a folder, judged
// without following links (so a link to a folder is passed over), with
// unreadable entries passed over; nothing at the end of the listing.
[[nodiscard]] std::optional<Path> next_subfolder_entry(FolderCursor& cursor);

}  // namespace pavix::library
