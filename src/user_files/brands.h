#pragma once
// The brand-profile store: one folder per brand, named by its id, in the
// folder "brands" of the app-data folder, holding the profile as
// "profile.json" and, for a brand the organisation deploys, the marker
// "managed.json". The page builds and edits the profiles; of a profile the
// store reads only "id" and "name", of a policy brand file only "format" and
// "/profile/id". Nothing is kept in memory: every call reads the folder and
// the policy's brand files anew.
//
// A brand is managed when a brand file the policy lists carries its id, or
// when its folder holds "managed.json" (written by brands_save_managed, gone
// only with the whole folder), so it stays managed after the policy drops it.
// Managed brands cannot be saved or deleted through brands_save and
// brands_delete.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/invoke.h"
#include "pavix/json/value.h"
#include "pavix/library/fs/file_system.h"
#include "system/command_error.h"

namespace pavix::app {

// Limit of a profile's pretty JSON text, in bytes, and the answer to a
// larger one.
inline constexpr std::size_t kMaxBrandProfileBytes = 25'165'824;
inline const CommandError kBrandTooLarge{"tooLarge", "The brand profile is too large. Use a smaller logo."};

// The marker's exact bytes: one line, no line break at the end.
inline constexpr std::string_view kManagedBrandMarker = R"({ "deployedBy": "policy", "formatVersion": 1 })";

// 1 to 64 characters of A-Z, a-z, 0-9, "_" and "-".
[[nodiscard]] bool is_brand_id(std::string_view id) noexcept;

// The "/profile/id" texts of the brand files at `paths` whose "format" is
// "zuvbrand", in list order; unreadable or other files are passed over.
[[nodiscard]] std::vector<std::string> policy_brand_ids(std::span<const std::string> paths,
                                                        library::FileSystem& fs = library::default_file_system());

// The policy's ids, then the names of brand folders holding a regular file
// "managed.json", each name unless the list already has it ignoring ASCII case.
[[nodiscard]] std::vector<std::string> managed_brand_ids(const library::Path& brands_folder,
                                                         std::span<const std::string> policy_ids,
                                                         library::FileSystem& fs = library::default_file_system());

// Checks a profile (an object with a valid "id", pretty JSON of at most
// `max_bytes`, no other entry of the folder with the id in other capital
// letters) and writes it as "profile.json" in its brand folder, creating the
// folders.
[[nodiscard]] std::expected<void, CommandError> validate_and_write_brand(
    const library::Path& brands_folder, const json::Value& profile,
    library::FileSystem& fs = library::default_file_system(), std::size_t max_bytes = kMaxBrandProfileBytes);

// The stored profiles as parsed, sorted stably by their lower-cased "name".
[[nodiscard]] json::Array list_brand_profiles(const library::Path& brands_folder,
                                              library::FileSystem& fs = library::default_file_system());

// Command bodies.
void brands_list(framework::Invoke& call);
void brands_save(framework::Invoke& call);
void brands_save_managed(framework::Invoke& call);
void brands_delete(framework::Invoke& call);
void brands_managed_ids(framework::Invoke& call);

}  // namespace pavix::app
