#pragma once
// A guide's line in the guide list, the guide's steps in their order, and the
// listing of a library's guides.
//
// Building a summary reads the guide document, every step file, the comment
// log and the password-lock side file, so summaries are kept in a
// process-wide cache that stays valid while the guide's change stamp (sizes,
// times and names from two attribute queries and two folder listings, no
// contents) is unchanged.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/json/value.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/guides/command_records.h"
#include "pavix/library/library_error.h"
#include "pavix/library/locks/edit_lock.h"
#include "pavix/library/stamped_cache.h"
#include "pavix/platform/clock.h"

namespace pavix::library {

inline constexpr std::string_view kUntitledGuide = "Untitled guide";

struct GuideLockNote {
    std::string by;
    std::string at;

    friend bool operator==(const GuideLockNote&, const GuideLockNote&) = default;
};

struct GuideSummary {
    std::string id;
    std::string title;             // "Untitled guide" when guide.json has no text title
    std::string updated_at;        // the greatest of the guide's and its steps' "updatedAt"; "" when none
    std::uint64_t step_count = 0;  // steps whose "kind" is not "block"
    std::vector<std::string> tags;
    std::string owner;
    std::optional<std::string> review_by;
    std::optional<std::string> thumbnail_media_id;  // the first step (in step order) with a valid media id
    std::uint64_t open_comments = 0;
    std::optional<GuideLockNote> locked;  // from password-lock.json

    friend bool operator==(const GuideSummary&, const GuideSummary&) = default;
};

// The summary as the library commands answer it: "id", "title", "updatedAt",
// "stepCount", "tags", "owner", "reviewBy", "thumbnailMediaId",
// "openComments" and "locked", in this order; the two optional texts are null
// when absent; "locked" is left out when absent.
void write_guide_summary(json::Writer& writer, const GuideSummary& summary);

// Reads a guide's summary from disk. Storage or Damaged when guide.json
// cannot be read; GuideNotFound when it is no object or its "id" is not
// `guide_id`. Broken steps, comments and side files only count as empty.
[[nodiscard]] std::expected<GuideSummary, LibraryError> load_guide_summary(const Path& guide_folder,
                                                                           std::string_view guide_id,
                                                                           FileSystem& fs = default_file_system());

// A digest of what a guide's summary depends on; nothing when guide.json's
// attributes cannot be read. Equal stamps (within one process) mean an
// unchanged summary.
[[nodiscard]] std::optional<std::uint64_t> guide_change_stamp(const Path& guide_folder,
                                                              FileSystem& fs = default_file_system());

// The process-wide summary cache (see stamped_cache.h).
class GuideSummaryCache {
public:
    static constexpr std::size_t kCapacity = StampedCache<GuideSummary>::kCapacity;

    [[nodiscard]] static GuideSummaryCache& instance();

    // A copy of the summary stored for this folder under this stamp.
    [[nodiscard]] std::optional<GuideSummary> find(const Path& guide_folder, std::uint64_t stamp) const;
    void store(const Path& guide_folder, std::uint64_t stamp, GuideSummary summary);
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    StampedCache<GuideSummary> entries_;
};

// The guide's summary through the cache: resolves the guide, and reloads it
// only when its change stamp differs from the cached one. A failure is never
// cached. Fails with the errors of resolve_guide_folder and load_guide_summary.
[[nodiscard]] std::expected<GuideSummary, LibraryError> guide_summary_cached(const Path& library_root,
                                                                             std::string_view guide_id,
                                                                             FileSystem& fs = default_file_system());

// Step order: "sortKey" ascending (missing or not a text counts as ""), then
// "id"; both byte-wise.
[[nodiscard]] bool step_order_less(const json::Value& a, const json::Value& b);

// The step documents of a "steps" folder in step order: every "<id>.json"
// file (extension exactly lower case) that reads as an object whose "id"
// equals its file name less ".json". Everything else is skipped silently; a
// folder that cannot be listed gives none. Never fails.
[[nodiscard]] std::vector<json::Value> load_steps(const Path& steps_folder, FileSystem& fs = default_file_system());

struct GuideWithSteps {
    json::Value guide;
    std::vector<json::Value> steps;
};

// guide.json and the steps of a guide. Fails with the errors of
// resolve_guide_folder and of reading guide.json.
[[nodiscard]] std::expected<GuideWithSteps, LibraryError> load_guide_with_steps(const Path& library_root,
                                                                                std::string_view guide_id,
                                                                                FileSystem& fs = default_file_system());

// Guide-list order: updatedAt descending (so an empty one comes last), then
// id ascending, both byte-wise. Stable.
void sort_guide_summaries(std::vector<GuideSummary>& summaries);

// The most threads (the caller's included) that summarise the guides of one
// listing, and how many guides make it worth one more. Libraries often live
// on network or synced folders where every file operation waits on the
// network: summaries are read side by side, never one thread per guide.
inline constexpr std::size_t kListGuidesWorkers = 8;
inline constexpr std::size_t kGuidesPerListWorker = 32;

// The guide list of a library: cleans the library's stale leftovers (once per
// run; clean_stale_leftovers, which `run`, this run, lets mend at once what
// an earlier run of this PC's user left), then summarises every entry of
// "guides" that is a folder (not a link) named by a valid id, on up to
// `workers` threads, leaves out guides whose summary fails, and sorts the
// rest. Storage when "guides" or one of its entries cannot be read.
[[nodiscard]] std::expected<std::vector<GuideSummary>, LibraryError> list_guides(
    const Path& library_root, FileSystem& fs = default_file_system(),
    const platform::Clock& clock = platform::system_clock(), std::size_t workers = kListGuidesWorkers,
    const MendingRun& run = {});

}  // namespace pavix::library
