#pragma once
// This run's drafts: writing one keeps every word of the run's earlier draft
// of the guide (draft_merge.h). For each draft it writes, the run remembers
// the guide on disk as it was then, the base that tells that draft's own
// words from what it only held as the guide was; the memory lasts as long
// as the run, since only this run writes drafts of its id. A draft file that
// is not the one the run wrote (changed on disk, or come with its guide from
// another folder) is merged against the guide on disk now, which keeps
// everything it holds unlike the guide.
//
// Saves are taken one at a time, so that two writers of one run (the editor
// and the keeper of an earlier page's words) never write over each other.

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <string_view>

#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "pavix/library/library_error.h"

namespace pavix::library {

class RunDrafts {
public:
    // Writes the guide's "drafts/<draft id>.json" {"at": now, "by", "guide",
    // "id", "steps"} with write_json_atomically_within (the drafts folder
    // made first): `guide` and `steps` as sent, or, over the run's earlier
    // draft, merged with it. Fails with the errors of resolve_guide_folder,
    // of making the folder and of writing, and with Storage when the earlier
    // draft is there but cannot be read (it is left as it was); one that is
    // no draft is replaced. The guide on disk that cannot be read has no
    // steps and an empty record.
    [[nodiscard]] std::expected<void, LibraryError> save(const Path& library_root, std::string_view guide_id,
                                                         std::string_view draft_id, std::string_view by,
                                                         const json::Value& guide, const json::Value& steps,
                                                         FileSystem& fs = default_file_system());

private:
    struct Written {
        std::uint64_t fingerprint = 0;  // of the {"guide", "steps"} written
        json::Value base;               // the guide on disk then, {"guide", "steps"}
    };

    std::mutex mutex_;
    std::map<Path, Written> written_;  // by the draft file's path
};

}  // namespace pavix::library
