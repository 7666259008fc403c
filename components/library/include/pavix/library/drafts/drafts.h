#pragma once
// A guide's drafts: changes not saved into the guide itself, kept when another
// session took the editing over. Each draft is one file in the guide's
// "drafts" folder, "<draft id>.json", holding {"at", "by", "guide", "id",
// "steps"}; its id is the lock session of the run that saved it, so a run
// keeps at most one draft per guide.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"
#include "pavix/library/util/folder_cursor.h"

namespace pavix::library {

struct DraftInfo {
    std::string id;
    std::string by;
    std::string at;
    std::uint64_t step_count = 0;

    friend bool operator==(const DraftInfo&, const DraftInfo&) = default;
};

// The guide's drafts, oldest first ("at" ascending, then "id", both
// byte-wise). A missing or unreadable "drafts" folder lists none; files that
// are no draft are left out silently. Fails only with the errors of
// resolve_guide_folder.
[[nodiscard]] std::expected<std::vector<DraftInfo>, LibraryError> list_drafts(const Path& library_root,
                                                                              std::string_view guide_id,
                                                                              FileSystem& fs = default_file_system());

// The next draft of a "drafts" listing: a name with the extension "json"
// exactly (".json" alone has none), a file that reads as JSON within the
// store's size limit, an object whose "id", "by" and "at" are texts and whose
// "steps" is an array. Anything else is passed over; nothing at the end.
[[nodiscard]] std::optional<DraftInfo> next_draft_info(FolderCursor& cursor, FileSystem& fs = default_file_system());

}  // namespace pavix::library
