#include "pavix/library/util/orderings.h"

#include <algorithm>

namespace pavix::library {

void sort_bin_entries(std::vector<BinEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BinEntry& a, const BinEntry& b) { return a.deleted_at > b.deleted_at; });
}

void sort_versions(std::vector<VersionInfo>& versions) {
    std::stable_sort(versions.begin(), versions.end(), [](const VersionInfo& a, const VersionInfo& b) {
        if (a.created_at != b.created_at) return a.created_at > b.created_at;
        return a.id > b.id;
    });
}

std::vector<std::string> picture_id_set(std::span<const json::Value> step_documents) {
    std::vector<std::string> ids;
    for (const json::Value& step : step_documents) {
        const json::Value* media = step.find("media");
        if (media == nullptr || !media->is_object()) continue;
        if (const std::string* id = (*media)["id"].as_string()) ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::span<const json::Member> translation_members(const json::Value& document) {
    const json::Value* translations = document.find("translations");
    if (translations == nullptr) return {};
    const json::Object* object = translations->as_object();
    if (object == nullptr) return {};
    return object->members();  // a Value's objects keep their members in key order
}

}  // namespace pavix::library
