#pragma once
// The fixed orders of four library lists: the bin, a guide's saved versions,
// the picture ids an imported package uses, and the languages of a
// "translations" object. Each list's owner builds it and then calls these as
// its last step.
//
// Every key is compared byte by byte over its UTF-8 form (std::string's own
// order): no case folding, no normalisation, no locale. Time-stamp texts
// compare in time order because of their fixed, zero-padded form.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pavix/json/value.h"

namespace pavix::library {

// One guide in a library's bin; the page reads the members in this order.
struct BinEntry {
    std::string trash_id;    // "trashId"
    std::string guide_id;    // "guideId"
    std::string title;       // "title"
    std::string deleted_at;  // "deletedAt": the time stamp of the move to the bin
};

// One saved version of a guide; the page reads the members in this order.
struct VersionInfo {
    std::string id;                // "id": the name of the version's folder in "versions"
    std::string created_at;        // "createdAt"
    std::string note;              // "note"
    std::string created_by;        // "createdBy"
    std::uint64_t step_count = 0;  // "stepCount"
};

// The most recently deleted first. Stable: entries deleted at the same time
// stamp keep the order of the bin folder's listing.
void sort_bin_entries(std::vector<BinEntry>& entries);

// The newest first; of two saved at the same time stamp, the greater id first.
void sort_versions(std::vector<VersionInfo>& versions);

// The ids of the pictures that step documents show: the text "id" of each
// step's "media" object, each once, ascending. Steps without a picture, and
// pictures without a text id, contribute nothing.
[[nodiscard]] std::vector<std::string> picture_id_set(std::span<const json::Value> step_documents);

// The (language code, value) members of a document's "translations" object in
// ascending order of the code; empty unless "translations" is an object with
// at least one member.
[[nodiscard]] std::span<const json::Member> translation_members(const json::Value& document);

}  // namespace pavix::library
