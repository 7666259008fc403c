#include "pavix/library/drafts/draft_merge.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/library/guides/guide_summary.h"

namespace pavix::library {

namespace {

bool is_empty_value(const json::Value& value) {
    switch (value.kind()) {
        case json::Kind::null:
            return true;
        case json::Kind::boolean:
            return !*value.as_bool();
        case json::Kind::string:
            return value.as_string()->empty();
        case json::Kind::array:
            return value.as_array()->empty();
        case json::Kind::object:
            return value.as_object()->empty();
        case json::Kind::number:
            break;
    }
    return false;
}

// Whether two values read alike in the page; nullptr stands for a missing member.
bool alike(const json::Value* a, const json::Value* b) {
    if (a == nullptr || b == nullptr) {
        const json::Value* other = a != nullptr ? a : b;
        return other == nullptr || is_empty_value(*other);
    }
    if (a->is_number() && b->is_number()) {
        const json::Number& x = *a->as_number();
        const json::Number& y = *b->as_number();
        return x.is_integer() && y.is_integer() ? x == y : x.as_f64() == y.as_f64();
    }
    if (a->kind() != b->kind()) return is_empty_value(*a) && is_empty_value(*b);
    if (const json::Array* x = a->as_array()) {
        const json::Array& y = *b->as_array();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!alike(&(*x)[i], &y[i])) return false;
        return true;
    }
    if (const json::Object* x = a->as_object()) {
        const json::Object& y = *b->as_object();
        for (const json::Member& member : *x)
            if (!alike(&member.value, y.find(member.key))) return false;
        for (const json::Member& member : y)
            if (x->find(member.key) == nullptr && !is_empty_value(member.value)) return false;
        return true;
    }
    return *a == *b;
}

// Two records, either missing: alike when both are there and alike, or both missing.
bool same_record(const json::Value* a, const json::Value* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return alike(a, b);
}

const json::Value* member_of(const json::Value* record, std::string_view key) {
    return record != nullptr ? record->find(key) : nullptr;
}

// The later record with the earlier one's words: each member the earlier
// changed from its base, where the later holds it as its own base does.
json::Value merge_record(const json::Value& earlier, const json::Value* earlier_base, const json::Value& later,
                         const json::Value* base) {
    std::set<std::string_view> keys;
    for (const json::Value* record : {&earlier, earlier_base, &later, base}) {
        if (record == nullptr || !record->is_object()) continue;
        for (const json::Member& member : *record->as_object()) keys.insert(member.key);
    }
    json::Object merged;
    for (const std::string_view key : keys) {
        const json::Value* theirs = member_of(&later, key);
        const json::Value* ours = member_of(&earlier, key);
        const json::Value* chosen = theirs;
        if (ours != nullptr && alike(theirs, member_of(base, key)) && !alike(ours, member_of(earlier_base, key)))
            chosen = ours;
        if (chosen != nullptr) merged.insert_or_assign(std::string(key), *chosen);
    }
    return merged;
}

// A draft's or guide's steps by id; steps without a text id (or whose id
// came before) are kept aside as they are.
struct Steps {
    std::map<std::string_view, const json::Value*> by_id;
    std::vector<const json::Value*> loose;
};

Steps steps_of(const json::Value& document) {
    Steps steps;
    const json::Array* array = document["steps"].as_array();
    if (array == nullptr) return steps;
    for (const json::Value& step : *array) {
        const std::string* id = step.is_object() ? step["id"].as_string() : nullptr;
        if (id == nullptr || !steps.by_id.emplace(*id, &step).second) steps.loose.push_back(&step);
    }
    return steps;
}

const json::Value* step_in(const Steps& steps, std::string_view id) {
    const auto found = steps.by_id.find(id);
    return found != steps.by_id.end() ? found->second : nullptr;
}

const json::Value* guide_of(const json::Value& document) {
    const json::Value& guide = document["guide"];
    return guide.is_object() ? &guide : nullptr;
}

}  // namespace

json::Value merge_drafts(const json::Value& earlier, const json::Value& earlier_base, const json::Value& later,
                         const json::Value& base) {
    const json::Value* later_guide = guide_of(later);
    const json::Value* earlier_guide = guide_of(earlier);
    json::Value guide = later["guide"];
    if (later_guide != nullptr && earlier_guide != nullptr)
        guide = merge_record(*earlier_guide, guide_of(earlier_base), *later_guide, guide_of(base));

    const Steps ours = steps_of(earlier);
    const Steps ours_base = steps_of(earlier_base);
    const Steps theirs = steps_of(later);
    const Steps now = steps_of(base);
    std::set<std::string_view> ids;
    for (const Steps* steps : {&ours, &ours_base, &theirs})
        for (const auto& [id, step] : steps->by_id) ids.insert(id);

    json::Array merged;
    for (const std::string_view id : ids) {
        const json::Value* mine = step_in(ours, id);
        const json::Value* mine_base = step_in(ours_base, id);
        const json::Value* later_step = step_in(theirs, id);
        const json::Value* on_disk = step_in(now, id);
        if (same_record(mine, mine_base)) {
            // No word of the earlier draft.
            if (later_step != nullptr) merged.push_back(*later_step);
        } else if (mine == nullptr) {
            // Left out by the earlier draft: it goes while the guide holds
            // it as found then and the later draft as the guide does.
            if (later_step != nullptr && (!same_record(later_step, on_disk) || !same_record(on_disk, mine_base)))
                merged.push_back(*later_step);
        } else if (later_step != nullptr) {
            merged.push_back(merge_record(*mine, mine_base, *later_step, on_disk));
        } else if (on_disk != nullptr) {
            // Left out by the later draft: the earlier one's words stay, over the guide's step.
            merged.push_back(merge_record(*mine, mine_base, *on_disk, on_disk));
        } else {
            merged.push_back(*mine);
        }
    }
    std::stable_sort(merged.begin(), merged.end(), step_order_less);
    for (const json::Value* step : theirs.loose) merged.push_back(*step);
    for (const json::Value* step : ours.loose) {
        const bool held = std::any_of(theirs.loose.begin(), theirs.loose.end(),
                                      [&](const json::Value* other) { return *other == *step; });
        if (!held) merged.push_back(*step);
    }
    return json::Object{{"guide", std::move(guide)}, {"steps", std::move(merged)}};
}

}  // namespace pavix::library
