#include "pavix/library/guides/guides.h"

#include <vector>

#include "pavix/base/saturating.h"
#include "pavix/base/try.h"
#include "pavix/base/utf.h"
#include "pavix/library/json_files.h"
#include "pavix/library/schema/field_checks.h"
#include "pavix/text/unicode.h"

namespace pavix::library {

namespace {

// "<id>.webp" counts, "<id>.thumb.webp" and ".webp" do not; letter case does
// not matter.
bool is_picture_name(std::string_view raw_name) {
    const std::string name = text::to_ascii_lower(base::utf8_lossy(raw_name));
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    if (std::string_view(name).substr(dot + 1) != "webp") return false;
    return !std::string_view(name).substr(0, dot).ends_with(".thumb");
}

}  // namespace

Path guides_folder(const Path& library_root) { return library_root / "guides"; }

std::expected<Path, LibraryError> resolve_guide_folder(const Path& library_root, std::string_view guide_id,
                                                       FileSystem& fs) {
    if (!is_valid_id(guide_id)) return std::unexpected(LibraryError::invalid_id("guide"));
    Path folder = guides_folder(library_root) / std::string(guide_id);
    const auto document = fs.metadata(folder / "guide.json");
    if (!document || document->kind != FileKind::file) return std::unexpected(LibraryError::guide_not_found());
    return folder;
}

std::expected<GuideMeta, LibraryError> read_guide_meta(const Path& library_root, std::string_view guide_id,
                                                       FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    return GuideMeta{.lock = read_small_json_file(folder / "password-lock.json", fs),
                     .history = read_small_json_file(folder / "history.json", fs)};
}

std::expected<GuideStats, LibraryError> guide_media_stats(const Path& library_root, std::string_view guide_id,
                                                          FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    GuideStats stats;
    if (auto media = fs.list_folder(folder / "media")) {
        for (const auto& entry : *media) {
            if (entry && is_picture_name(entry->name)) ++stats.pictures;
        }
    }
    stats.bytes = folder_size_bytes(folder, fs);
    return stats;
}

std::uint64_t folder_size_bytes(const Path& folder, FileSystem& fs) {
    std::uint64_t total = 0;
    std::vector<Path> pending{folder};
    while (!pending.empty()) {
        const Path current = std::move(pending.back());
        pending.pop_back();
        auto listing = fs.list_folder(current);
        if (!listing) continue;
        for (const auto& entry : *listing) {
            if (!entry) continue;
            if (entry->kind == FileKind::folder) {
                pending.push_back(current / entry->name);
            } else {
                total = base::saturating_add(total, entry->size);
            }
        }
    }
    return total;
}

}  // namespace pavix::library
