#include "pavix/library/guides/fingerprint.h"

#include <algorithm>
#include <vector>

#include "pavix/base/try.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/util/folder_cursor.h"

namespace pavix::library {

namespace {

void hash_name(base::SipHasher13& hasher, std::string_view name) {
    hasher.write_u64(1);  // the path has a file name
    hasher.write_u64(name.size());
    hasher.write(name);
}

// Nanoseconds since 1970 as an unsigned 128-bit number, little-endian; a
// time before 1970 counts as 0.
void hash_time(base::SipHasher13& hasher, FileTime time) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    hasher.write_u64(nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos));
    hasher.write_u64(0);  // high half: a 64-bit nanosecond count never reaches it
}

std::string fingerprint_text(const base::SipHasher13& hasher) {
    char buffer[16];
    return std::string(base::hex16(hasher.finish(), buffer));
}

}  // namespace

void hash_folder_listing(base::SipHasher13& hasher, const Path& folder, FileSystem& fs) {
    auto listing = fs.list_folder(folder);
    if (!listing) {
        hasher.write_u8(0);
        return;
    }
    std::vector<std::string_view> names;
    for (const auto& entry : *listing) {
        if (entry) names.push_back(entry->name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string_view name : names) {
        hash_name(hasher, name);
        const auto metadata = fs.metadata(folder / name);
        if (!metadata) continue;
        hasher.write_u64(metadata->size);
        hasher.write_u8(metadata->kind == FileKind::folder ? 1 : 0);
        hash_time(hasher, metadata->modified);
    }
}

void hash_guide_folder(base::SipHasher13& hasher, const Path& guide_folder, FileSystem& fs) {
    hash_folder_listing(hasher, guide_folder, fs);
    for (const char* sub : {"steps", "comments", "drafts", "deleted"})
        hash_folder_listing(hasher, guide_folder / sub, fs);
}

std::expected<std::string, LibraryError> guide_fingerprint(const Path& library_root, std::string_view guide_id,
                                                           FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    base::SipHasher13 hasher;
    hash_guide_folder(hasher, folder, fs);
    return fingerprint_text(hasher);
}

std::expected<std::string, LibraryError> library_fingerprint(const Path& library_root, FileSystem& fs) {
    FolderCursor cursor = PAVIX_TRY(FolderCursor::open(guides_folder(library_root), fs));
    std::vector<Path> folders;
    while (auto folder = next_subfolder_entry(cursor)) folders.push_back(std::move(*folder));
    std::sort(folders.begin(), folders.end());
    base::SipHasher13 hasher;
    for (const Path& folder : folders) {
        hash_name(hasher, folder.filename().native());
        hash_guide_folder(hasher, folder, fs);
    }
    return fingerprint_text(hasher);
}

}  // namespace pavix::library
