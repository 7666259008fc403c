#pragma once
// The organisation policy: registry values under SOFTWARE\Policies\Zuvrak\Pavix,
// read once per process from HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER and
// merged value by value into one read-only record. Other modules only read
// its fields; the page gets all of them through policy_get.
//
// Reading never fails: a key that cannot be opened, or a value that is
// missing or of a type its kind does not accept, counts as absent, silently.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/framework/invoke.h"
#include "pavix/platform/win32.h"
#include "system/registry.h"

namespace pavix::app {

inline constexpr std::string_view kPolicyKey = R"(SOFTWARE\Policies\Zuvrak\Pavix)";

// One library the organisation deploys.
struct PolicyLibrary {
    std::string name;
    std::string path;  // environment references expanded
    bool operator==(const PolicyLibrary&) const = default;
};

// Fields in declaration order, which is also the key order of policy_get.
// Texts, when present, are trimmed and not empty; list entries are trimmed,
// not empty and different from each other ignoring ASCII case.
struct OrganisationPolicy {
    std::vector<PolicyLibrary> libraries;
    std::optional<std::string> default_library;
    std::vector<std::string> brand_profiles;
    std::optional<std::string> default_pdf_brand;
    std::optional<std::string> app_colours_brand;
    std::vector<std::string> excluded_apps;
    std::vector<std::string> blur_terms;
    std::vector<std::string> sensitive_field_patterns;
    std::optional<bool> auto_start;
    std::vector<std::string> locked;  // canonical lockable setting names only
    bool disable_update_check = false;
    bool disable_keystroke_recording = false;
    std::optional<bool> record_typing_by_default;
    std::optional<bool> include_output_by_default;
    std::optional<bool> show_unnamed_typing;
    std::optional<std::string> language;
    std::optional<std::string> language_tone;
    std::optional<std::string> blur_strength;
    bool disable_guide_locks = false;
    std::optional<std::string> guide_lock_recovery_password;
    std::optional<bool> record_pc_and_login;

    bool operator==(const OrganisationPolicy&) const = default;
};

// The settings a policy may lock, in their canonical spelling.
inline constexpr std::string_view kLockableSettings[] = {
    "Monitors",         "ScreenshotMode", "ScreenshotQuality", "AppSwitchSteps",
    "IncludeOriginals", "ExportFolder",   "AskWhereToSave",
};

// What one hive holds, as read: lists (present even when empty), untrimmed
// texts and 32-bit numbers; absent when missing or unreadable.
struct HivePolicy {
    using List = std::optional<std::vector<std::string>>;
    using Text = std::optional<std::string>;
    using Number = std::optional<std::uint32_t>;
    List libraries;
    Text default_library;
    List brand_profiles;
    Text default_pdf_brand;
    Text app_colours_brand;
    List excluded_apps;
    List blur_terms;
    List sensitive_field_patterns;
    Number auto_start;
    List locked;
    Number disable_update_check;
    Number disable_keystroke_recording;
    Number record_typing_by_default;
    Number include_output_by_default;
    Number show_unnamed_typing;
    Text language;
    Text language_tone;
    Text blur_strength;
    Number disable_guide_locks;
    Text guide_lock_recovery_password;
    Number record_pc_and_login;
};

// The process-wide policy, loaded by the first call (any thread; concurrent
// first callers wait for the one load) and never changed afterwards.
[[nodiscard]] const OrganisationPolicy& organisation_policy();
// Forgets the loaded policy, so that the next call loads it again. For tests
// only: no other thread may be reading the policy.
void reset_organisation_policy_for_testing();

// Whether the loaded policy's Locked list holds the setting, spelled exactly
// as in kLockableSettings.
[[nodiscard]] bool policy_locks_setting(std::string_view setting);

[[nodiscard]] OrganisationPolicy load_organisation_policy();
[[nodiscard]] HivePolicy read_policy_hive(win32::HKEY hive);
[[nodiscard]] std::optional<std::vector<std::string>> read_policy_list(const RegistryKey& key, std::string_view name);
[[nodiscard]] std::vector<std::string> normalise_policy_list(const std::vector<std::string>& entries);
[[nodiscard]] std::vector<std::string> join_policy_lists(const std::optional<std::vector<std::string>>& machine,
                                                         const std::optional<std::vector<std::string>>& user);
[[nodiscard]] std::optional<std::string> trim_policy_text(const std::optional<std::string>& text);
// "Name = path", or a path whose last component names it.
[[nodiscard]] PolicyLibrary parse_policy_library(std::string_view entry);
// Replaces %NAME% by the variable's value (when set and valid Unicode); "%%"
// gives one "%", which may open a reference; anything else stays as written.
[[nodiscard]] std::string expand_percent_variables(std::string_view text);

// The record as policy_get answers it: compact JSON, every key present.
[[nodiscard]] std::string policy_to_json(const OrganisationPolicy& policy);

// Command body.
void policy_get(framework::Invoke& call);

}  // namespace pavix::app
