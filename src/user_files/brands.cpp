#include "user_files/brands.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "pavix/base/ascii.h"
#include "pavix/framework/args.h"
#include "pavix/json/parse.h"
#include "pavix/json/write.h"
#include "pavix/library/fs/atomic_write.h"
#include "pavix/text/unicode.h"
#include "system/app_folder.h"
#include "system/policy.h"

namespace pavix::app {
namespace {

constexpr std::size_t kMaxBrandIdLength = 64;
constexpr std::uint64_t kWholeFile = std::numeric_limits<std::uint64_t>::max();

constexpr std::string_view kProfileFile = "profile.json";
constexpr std::string_view kManagedFile = "managed.json";

const CommandError kInvalidBrandId{"invalidBrand", "The brand profile has an invalid id."};
const CommandError kBrandCaseClash{"invalidBrand", "Another brand already has this id with different capital letters."};
const CommandError kNotDeployedBrand{"invalidBrand", "Only a brand your organisation deploys is saved this way."};
const CommandError kManagedBrand{"setByPolicy", "Your organisation manages this brand, so it can't be changed here."};

std::expected<library::Path, CommandError> brands_folder(framework::App& app) {
    auto folder = app_data_folder(app);
    if (!folder) return std::unexpected(CommandError{"notReady", "The app-data folder is not available."});
    return *folder / "brands";
}

const std::string* member_text(const json::Value& value, std::string_view key) {
    const json::Object* object = value.as_object();
    const json::Value* member = object ? object->find(key) : nullptr;
    return member ? member->as_string() : nullptr;
}

// The profile's "id" when it is a text; the empty text otherwise.
std::string_view profile_id(const json::Value& profile) {
    const std::string* id = member_text(profile, "id");
    return id ? std::string_view(*id) : std::string_view();
}

bool holds_ignoring_ascii_case(std::span<const std::string> ids, std::string_view id) {
    return std::ranges::any_of(ids, [id](const std::string& other) { return base::eq_ignore_ascii_case(other, id); });
}

std::vector<std::string> managed_ids_of(const library::Path& folder) {
    return managed_brand_ids(folder, policy_brand_ids(organisation_policy().brand_profiles));
}

struct ListedProfile {
    std::string key;  // the lower-cased name
    json::Value profile;
};

std::optional<json::Value> read_listed_profile(const library::Path& folder, const library::FolderEntry& entry,
                                               library::FileSystem& fs) {
    if (entry.kind != library::FileKind::folder || !is_brand_id(entry.name)) return std::nullopt;
    auto text = fs.read_file(folder / entry.name / kProfileFile, kWholeFile);
    if (!text) return std::nullopt;
    auto profile = json::parse_json_value(*text);
    if (!profile) return std::nullopt;
    const std::string* id = member_text(*profile, "id");
    if (!id || *id != entry.name) return std::nullopt;
    return std::move(*profile);
}

}  // namespace

bool is_brand_id(std::string_view id) noexcept {
    return !id.empty() && id.size() <= kMaxBrandIdLength && std::ranges::all_of(id, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::vector<std::string> policy_brand_ids(std::span<const std::string> paths, library::FileSystem& fs) {
    std::vector<std::string> ids;
    for (const std::string& path : paths) {
        auto text = fs.read_file(library::Path(path), kWholeFile);
        if (!text) continue;
        auto file = json::parse_json_value(*text);
        if (!file) continue;
        const std::string* format = member_text(*file, "format");
        if (!format || *format != "zuvbrand") continue;
        const json::Object* object = file->as_object();
        const json::Value* profile = object->find("profile");
        const std::string* id = profile ? member_text(*profile, "id") : nullptr;
        if (id) ids.push_back(*id);
    }
    return ids;
}

std::vector<std::string> managed_brand_ids(const library::Path& brands_folder, std::span<const std::string> policy_ids,
                                           library::FileSystem& fs) {
    std::vector<std::string> ids(policy_ids.begin(), policy_ids.end());
    auto listing = fs.list_folder(brands_folder);
    if (!listing) return ids;
    for (const auto& entry : *listing) {
        if (!entry) continue;
        const auto marker = fs.metadata(brands_folder / entry->name / kManagedFile);
        if (!marker || marker->kind != library::FileKind::file || !is_brand_id(entry->name)) continue;
        if (!holds_ignoring_ascii_case(ids, entry->name)) ids.push_back(entry->name);
    }
    return ids;
}

std::expected<void, CommandError> validate_and_write_brand(const library::Path& brands_folder,
                                                           const json::Value& profile, library::FileSystem& fs,
                                                           std::size_t max_bytes) {
    const std::string* id = member_text(profile, "id");
    if (!id || !is_brand_id(*id)) return std::unexpected(kInvalidBrandId);
    const std::string text = json::to_json_pretty(profile);
    if (text.size() > max_bytes) return std::unexpected(kBrandTooLarge);
    if (auto listing = fs.list_folder(brands_folder)) {
        for (const auto& entry : *listing) {
            if (entry && entry->name != *id && base::eq_ignore_ascii_case(entry->name, *id))
                return std::unexpected(kBrandCaseClash);
        }
    }
    const library::Path folder = brands_folder / *id;
    if (auto made = fs.create_folder_all(folder); !made) return std::unexpected(storage_error(made.error().text()));
    if (auto written = library::write_file_atomically(folder / kProfileFile, library::bytes_of(text), fs); !written)
        return std::unexpected(storage_error(written.error().text()));
    return {};
}

json::Array list_brand_profiles(const library::Path& brands_folder, library::FileSystem& fs) {
    auto listing = fs.list_folder(brands_folder);
    if (!listing) return {};
    std::vector<ListedProfile> listed;
    for (const auto& entry : *listing) {
        if (!entry) continue;
        auto profile = read_listed_profile(brands_folder, *entry, fs);
        if (!profile) continue;
        const std::string* name = member_text(*profile, "name");
        listed.push_back({text::to_lower_in_context(name ? *name : std::string()), std::move(*profile)});
    }
    std::ranges::stable_sort(listed, {}, &ListedProfile::key);
    json::Array profiles;
    profiles.reserve(listed.size());
    for (auto& item : listed) profiles.push_back(std::move(item.profile));
    return profiles;
}

void brands_list(framework::Invoke& call) {
    auto folder = brands_folder(*call.app);
    if (!folder) return reject(call.responder, folder.error());
    call.responder.resolve(json::Value(list_brand_profiles(*folder)));
}

void brands_save(framework::Invoke& call) {
    auto profile = framework::arg<json::Value>(call, "profile");
    if (!profile) return call.responder.reject_text(profile.error());
    auto folder = brands_folder(*call.app);
    if (!folder) return reject(call.responder, folder.error());
    if (holds_ignoring_ascii_case(managed_ids_of(*folder), profile_id(*profile)))
        return reject(call.responder, kManagedBrand);
    if (auto saved = validate_and_write_brand(*folder, *profile); !saved) return reject(call.responder, saved.error());
    call.responder.resolve(nullptr);
}

void brands_save_managed(framework::Invoke& call) {
    auto profile = framework::arg<json::Value>(call, "profile");
    if (!profile) return call.responder.reject_text(profile.error());
    const auto deployed = policy_brand_ids(organisation_policy().brand_profiles);
    if (std::ranges::find(deployed, profile_id(*profile)) == deployed.end())
        return reject(call.responder, kNotDeployedBrand);
    auto folder = brands_folder(*call.app);
    if (!folder) return reject(call.responder, folder.error());
    if (auto saved = validate_and_write_brand(*folder, *profile); !saved) return reject(call.responder, saved.error());
    const library::Path marker = *folder / std::string(profile_id(*profile)) / kManagedFile;
    if (auto written = library::write_file_atomically(marker, library::bytes_of(kManagedBrandMarker)); !written)
        return reject(call.responder, storage_error(written.error().text()));
    call.responder.resolve(nullptr);
}

void brands_delete(framework::Invoke& call) {
    auto id = framework::arg<std::string>(call, "id");
    if (!id) return call.responder.reject_text(id.error());
    auto folder = brands_folder(*call.app);
    if (!folder) return reject(call.responder, folder.error());
    if (holds_ignoring_ascii_case(managed_ids_of(*folder), *id)) return reject(call.responder, kManagedBrand);
    if (!is_brand_id(*id)) return reject(call.responder, kInvalidBrandId);
    auto removed = library::default_file_system().remove_folder_all(*folder / *id);
    if (!removed && removed.error().kind() != library::IoErrorKind::not_found)
        return reject(call.responder, storage_error(removed.error().text()));
    call.responder.resolve(nullptr);
}

void brands_managed_ids(framework::Invoke& call) {
    auto folder = brands_folder(*call.app);
    if (!folder) return reject(call.responder, folder.error());
    json::Array ids;
    for (auto& id : managed_ids_of(*folder)) ids.emplace_back(std::move(id));
    call.responder.resolve(json::Value(std::move(ids)));
}

}  // namespace pavix::app
