#include "pavix/library/media/media_copy.h"

#include <fmt/format.h>

#include <vector>

#include "pavix/base/try.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/media/media_files.h"
#include "pavix/library/schema/field_checks.h"

namespace pavix::library {

namespace {

std::expected<void, LibraryError> copy_one(const MediaCopyItem& item, const Path& target, FileSystem& fs) {
    const std::string bytes = PAVIX_TRY(read_media_file(item.source, fs));
    PAVIX_TRY(write_new_library_file(target, bytes_of(bytes), fs));
    return {};
}

}  // namespace

std::expected<void, LibraryError> copy_media_into_guide(const Path& library_root, std::string_view guide_id,
                                                        std::span<const MediaCopyItem> items, FileSystem& fs) {
    const Path media_folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs)) / "media";
    for (const MediaCopyItem& item : items) {
        if (!is_valid_id(item.id)) return std::unexpected(LibraryError::invalid_id("image"));
    }
    PAVIX_TRY(fs.create_folder_all(media_folder));

    std::vector<Path> written;
    written.reserve(items.size());
    for (const MediaCopyItem& item : items) {
        Path target = media_folder / fmt::format("{}.webp", item.id);
        if (auto copied = copy_one(item, target, fs); !copied) {
            for (const Path& path : written) (void)fs.remove_file(path);
            return copied;
        }
        written.push_back(std::move(target));
    }
    return {};
}

}  // namespace pavix::library
