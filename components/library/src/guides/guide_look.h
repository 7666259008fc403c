#pragma once
// One look at a guide folder: the attribute queries and folder listings that
// a cached summary or search text is stamped with, made once and then used
// both for the stamp and, when the stamp has changed, for reading the guide
// (guide.json's size is known, the step files come from the steps listing),
// so no file is queried or folder listed twice.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/library_error.h"
#include "pavix/library/search/search_text.h"

namespace pavix::library {

struct GuideLook {
    Path folder;
    FileMetadata document;                      // guide.json, links followed; a file
    std::optional<FileMetadata> password_lock;  // when asked for and it can be queried
    std::expected<FolderListing, IoError> steps;
    std::expected<FolderListing, IoError> comments = std::unexpected(IoError(IoErrorKind::other, "not listed"));
};

// What a look takes in: the summary depends on the guide document, its
// steps, its side file and its comments; the search text on the document
// and its steps only.
enum class LookFor { summary, search_text };

// Looks at the guide folder; nothing when guide.json (links followed)
// cannot be queried or is not a file, which resolve_guide_folder answers
// with GuideNotFound.
[[nodiscard]] std::optional<GuideLook> look_at_guide(const Path& guide_folder, LookFor what, FileSystem& fs);

// The stamp of what the look took in. For LookFor::summary it equals
// guide_change_stamp of the folder at the moment of the look.
[[nodiscard]] std::uint64_t stamp_of(const GuideLook& look, LookFor what);

// guide.json read as read_json_file reads it, its size taken from the look.
[[nodiscard]] std::expected<json::Value, LibraryError> read_guide_document(const GuideLook& look, FileSystem& fs);

// load_steps over a listing of the steps folder.
[[nodiscard]] std::vector<json::Value> load_listed_steps(const Path& steps_folder, const FolderListing& listing,
                                                         FileSystem& fs);

// load_steps over the look's steps listing.
[[nodiscard]] std::vector<json::Value> load_looked_steps(const GuideLook& look, FileSystem& fs);

// load_guide_summary from the look.
[[nodiscard]] std::expected<GuideSummary, LibraryError> load_looked_summary(const GuideLook& look,
                                                                            std::string_view guide_id, FileSystem& fs);

// collect_guide_search_text from the look.
[[nodiscard]] std::optional<GuideSearchText> collect_looked_search_text(const GuideLook& look,
                                                                        std::string_view guide_id, FileSystem& fs);

}  // namespace pavix::library
