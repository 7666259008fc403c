#include "pavix/library/drafts/run_drafts.h"

#include <utility>

#include "pavix/base/hash.h"
#include "pavix/base/try.h"
#include "pavix/json/write.h"
#include "pavix/library/drafts/draft_merge.h"
#include "pavix/library/guides/guide_summary.h"
#include "pavix/library/guides/guides.h"
#include "pavix/library/json_files.h"
#include "pavix/library/util/timestamp.h"

namespace pavix::library {

namespace {

json::Value document(json::Value guide, json::Value steps) {
    return json::Object{{"guide", std::move(guide)}, {"steps", std::move(steps)}};
}

std::uint64_t fingerprint_of(const json::Value& draft) { return base::fnv1a64(json::to_json_compact(draft)); }

// The guide as it is on disk, or an empty one when it cannot be read.
json::Value guide_on_disk(const Path& library_root, std::string_view guide_id, FileSystem& fs) {
    auto loaded = load_guide_with_steps(library_root, guide_id, fs);
    if (!loaded) return document(json::Object{}, json::Array{});
    return document(std::move(loaded->guide), json::Array(std::make_move_iterator(loaded->steps.begin()),
                                                          std::make_move_iterator(loaded->steps.end())));
}

bool is_missing(const LibraryError& error) {
    const IoError* io = error.io_error();
    return io != nullptr && io->kind() == IoErrorKind::not_found;
}

}  // namespace

std::expected<void, LibraryError> RunDrafts::save(const Path& library_root, std::string_view guide_id,
                                                  std::string_view draft_id, std::string_view by,
                                                  const json::Value& guide, const json::Value& steps, FileSystem& fs) {
    const Path folder = PAVIX_TRY(resolve_guide_folder(library_root, guide_id, fs));
    const Path drafts = folder / "drafts";
    PAVIX_TRY(fs.create_folder_all(drafts));
    const Path file = drafts / (std::string(draft_id) + ".json");

    const std::scoped_lock lock(mutex_);
    json::Value base = guide_on_disk(library_root, guide_id, fs);
    json::Value draft = document(guide, steps);
    auto stored = read_json_file(file, fs);
    if (!stored && !is_missing(stored.error()) && stored.error().kind() != LibraryError::Kind::Damaged)
        return std::unexpected(std::move(stored.error()));
    if (stored && (*stored)["guide"].is_object() && (*stored)["steps"].is_array()) {
        const json::Value earlier = document((*stored)["guide"], (*stored)["steps"]);
        const auto written = written_.find(file);
        const bool ours = written != written_.end() && written->second.fingerprint == fingerprint_of(earlier);
        draft = merge_drafts(earlier, ours ? written->second.base : base, draft, base);
    }

    const json::Value record(json::Object{{"at", now_timestamp_text()},
                                          {"by", std::string(by)},
                                          {"guide", draft["guide"]},
                                          {"id", std::string(draft_id)},
                                          {"steps", draft["steps"]}});
    PAVIX_TRY(write_json_atomically_within(file, record, kJsonFileLimit, fs));
    written_.insert_or_assign(file, Written{fingerprint_of(draft), std::move(base)});
    return {};
}

}  // namespace pavix::library
