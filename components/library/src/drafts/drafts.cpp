#include "pavix/library/drafts/drafts.h"

#include <algorithm>

#include "pavix/base/try.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"
#include "util/file_names.h"

namespace pavix::library {

std::optional<DraftInfo> next_draft_info(FolderCursor& cursor, FileSystem& fs) {
    while (const auto* entry = cursor.next()) {
        if (!*entry || !has_json_extension((*entry)->name)) continue;
        const auto value = read_json_file(cursor.folder() / (*entry)->name, fs);
        if (!value) continue;
        const std::string* id = (*value)["id"].as_string();
        const std::string* by = (*value)["by"].as_string();
        const std::string* at = (*value)["at"].as_string();
        const json::Array* steps = (*value)["steps"].as_array();
        if (id == nullptr || by == nullptr || at == nullptr || steps == nullptr) continue;
        return DraftInfo{.id = *id, .by = *by, .at = *at, .step_count = steps->size()};
    }
    return std::nullopt;
}

std::expected<std::vector<DraftInfo>, LibraryError> list_drafts(const Path& library_root, std::string_view guide_id,
                                                                FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    std::vector<DraftInfo> drafts;
    auto cursor = FolderCursor::open(folder / "drafts", fs);
    if (!cursor) return drafts;
    while (auto draft = next_draft_info(*cursor, fs)) drafts.push_back(std::move(*draft));
    std::stable_sort(drafts.begin(), drafts.end(), [](const DraftInfo& a, const DraftInfo& b) {
        if (a.at != b.at) return a.at < b.at;
        return a.id < b.id;
    });
    return drafts;
}

}  // namespace pavix::library
