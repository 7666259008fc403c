#include "system/policy.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "pavix/framework/plugins/log.h"
#include "pavix/json/writer.h"
#include "pavix/text/unicode.h"
#include "system/environment.h"

namespace pavix::app {
namespace {

constexpr std::string_view kPolicyLog = "zuvrak_pavix_lib::policy";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

HivePolicy::Text read_text(const RegistryKey& key, std::string_view name) {
    return registry_value_as(key, name, &registry_text);
}

HivePolicy::Number read_number(const RegistryKey& key, std::string_view name) {
    return registry_value_as(key, name, &registry_number);
}

const HivePolicy::List& first_present(const HivePolicy::List& machine, const HivePolicy::List& user) {
    return machine ? machine : user;
}

std::optional<bool> yes_no(HivePolicy::Number machine, HivePolicy::Number user) {
    const auto number = machine ? machine : user;
    if (!number) return std::nullopt;
    return *number != 0;
}

std::optional<std::string> merged_text(const HivePolicy::Text& machine, const HivePolicy::Text& user) {
    if (auto text = trim_policy_text(machine)) return text;
    return trim_policy_text(user);
}

std::vector<PolicyLibrary> merged_libraries(const HivePolicy::List& machine, const HivePolicy::List& user) {
    std::vector<PolicyLibrary> libraries;
    const auto& chosen = first_present(machine, user);
    if (!chosen) return libraries;
    for (const auto& entry : normalise_policy_list(*chosen)) {
        PolicyLibrary library = parse_policy_library(entry);
        library.path = expand_percent_variables(library.path);
        if (library.path.empty()) continue;
        const bool repeated = std::ranges::any_of(
            libraries, [&](const PolicyLibrary& kept) { return equal_ignoring_ascii_case(kept.path, library.path); });
        if (repeated) continue;
        if (library.name.empty()) library.name = library.path;
        libraries.push_back(std::move(library));
    }
    return libraries;
}

std::vector<std::string> canonical_locked(const std::vector<std::string>& entries) {
    std::vector<std::string> locked;
    for (const auto& entry : entries) {
        const auto known = std::ranges::find_if(
            kLockableSettings, [&](std::string_view name) { return equal_ignoring_ascii_case(name, entry); });
        if (known == std::end(kLockableSettings)) {
            framework::logger(kPolicyLog)->warn("policy: unknown setting in Locked ignored: {}", entry);
            continue;
        }
        locked.emplace_back(*known);
    }
    return locked;
}

void log_first_use(const OrganisationPolicy& policy) {
    if (policy == OrganisationPolicy{}) return;
    framework::logger(kPolicyLog)
        ->info("policy: {} libraries, {} excluded apps, {} locked settings", policy.libraries.size(),
               policy.excluded_apps.size(), policy.locked.size());
}

std::mutex g_load_mutex;
std::unique_ptr<const OrganisationPolicy> g_policy;  // guarded by g_load_mutex
std::atomic<const OrganisationPolicy*> g_loaded{nullptr};

void write_text_or_null(json::Writer& out, const std::optional<std::string>& text) {
    if (text)
        out.string(*text);
    else
        out.null();
}

void write_yes_no_or_null(json::Writer& out, const std::optional<bool>& value) {
    if (value)
        out.boolean(*value);
    else
        out.null();
}

void write_texts(json::Writer& out, const std::vector<std::string>& texts) {
    out.begin_array();
    for (const auto& text : texts) out.string(text);
    out.end_array();
}

}  // namespace

const OrganisationPolicy& organisation_policy() {
    if (const OrganisationPolicy* loaded = g_loaded.load(std::memory_order_acquire)) return *loaded;
    std::scoped_lock lock(g_load_mutex);
    if (!g_policy) {
        g_policy = std::make_unique<const OrganisationPolicy>(load_organisation_policy());
        log_first_use(*g_policy);
        g_loaded.store(g_policy.get(), std::memory_order_release);
    }
    return *g_policy;
}

void reset_organisation_policy_for_testing() {
    std::scoped_lock lock(g_load_mutex);
    g_loaded.store(nullptr, std::memory_order_release);
    g_policy.reset();
}

bool policy_locks_setting(std::string_view setting) {
    return std::ranges::find(organisation_policy().locked, setting) != organisation_policy().locked.end();
}

OrganisationPolicy load_organisation_policy() {
    const HivePolicy machine = read_policy_hive(win32::HKEY_LOCAL_MACHINE);
    const HivePolicy user = read_policy_hive(win32::HKEY_CURRENT_USER);
    OrganisationPolicy policy;
    policy.libraries = merged_libraries(machine.libraries, user.libraries);
    policy.default_library = merged_text(machine.default_library, user.default_library);
    if (const auto& brands = first_present(machine.brand_profiles, user.brand_profiles)) {
        // Normalised before expansion: two entries may expand to the same
        // text, and a reference to an empty variable stays as an empty entry.
        for (const auto& entry : normalise_policy_list(*brands))
            policy.brand_profiles.push_back(expand_percent_variables(entry));
    }
    policy.default_pdf_brand = merged_text(machine.default_pdf_brand, user.default_pdf_brand);
    policy.app_colours_brand = merged_text(machine.app_colours_brand, user.app_colours_brand);
    policy.excluded_apps = normalise_policy_list(join_policy_lists(machine.excluded_apps, user.excluded_apps));
    policy.blur_terms = normalise_policy_list(join_policy_lists(machine.blur_terms, user.blur_terms));
    policy.sensitive_field_patterns =
        normalise_policy_list(join_policy_lists(machine.sensitive_field_patterns, user.sensitive_field_patterns));
    policy.auto_start = yes_no(machine.auto_start, user.auto_start);
    policy.locked = canonical_locked(normalise_policy_list(join_policy_lists(machine.locked, user.locked)));
    policy.disable_update_check = yes_no(machine.disable_update_check, user.disable_update_check).value_or(false);
    policy.disable_keystroke_recording =
        yes_no(machine.disable_keystroke_recording, user.disable_keystroke_recording).value_or(false);
    policy.record_typing_by_default = yes_no(machine.record_typing_by_default, user.record_typing_by_default);
    policy.include_output_by_default = yes_no(machine.include_output_by_default, user.include_output_by_default);
    policy.show_unnamed_typing = yes_no(machine.show_unnamed_typing, user.show_unnamed_typing);
    policy.language = merged_text(machine.language, user.language);
    policy.language_tone = merged_text(machine.language_tone, user.language_tone);
    policy.blur_strength = merged_text(machine.blur_strength, user.blur_strength);
    policy.disable_guide_locks = yes_no(machine.disable_guide_locks, user.disable_guide_locks).value_or(false);
    policy.guide_lock_recovery_password =
        merged_text(machine.guide_lock_recovery_password, user.guide_lock_recovery_password);
    policy.record_pc_and_login = yes_no(machine.record_pc_and_login, user.record_pc_and_login);
    return policy;
}

HivePolicy read_policy_hive(win32::HKEY hive) {
    HivePolicy h;
    auto key = open_registry_key(hive, kPolicyKey, win32::KEY_READ);
    if (!key) return h;
    h.libraries = read_policy_list(*key, "Libraries");
    h.default_library = read_text(*key, "DefaultLibrary");
    h.brand_profiles = read_policy_list(*key, "BrandProfiles");
    h.default_pdf_brand = read_text(*key, "DefaultPdfBrand");
    h.app_colours_brand = read_text(*key, "AppColoursBrand");
    h.excluded_apps = read_policy_list(*key, "ExcludedApps");
    h.blur_terms = read_policy_list(*key, "BlurTerms");
    h.sensitive_field_patterns = read_policy_list(*key, "SensitiveFieldPatterns");
    h.auto_start = read_number(*key, "AutoStart");
    h.locked = read_policy_list(*key, "Locked");
    h.disable_update_check = read_number(*key, "DisableUpdateCheck");
    h.disable_keystroke_recording = read_number(*key, "DisableKeystrokeRecording");
    h.record_typing_by_default = read_number(*key, "RecordTypingByDefault");
    h.include_output_by_default = read_number(*key, "IncludeCommandOutputByDefault");
    h.show_unnamed_typing = read_number(*key, "ShowUnnamedTyping");
    h.language = read_text(*key, "Language");
    h.language_tone = read_text(*key, "LanguageTone");
    h.blur_strength = read_text(*key, "BlurStrength");
    h.disable_guide_locks = read_number(*key, "DisableGuideLocks");
    h.guide_lock_recovery_password = read_text(*key, "GuideLockRecoveryPassword");
    h.record_pc_and_login = read_number(*key, "RecordPcAndLogin");
    return h;
}

std::optional<std::vector<std::string>> read_policy_list(const RegistryKey& key, std::string_view name) {
    auto value = read_registry_value(key, name);
    if (!value) return std::nullopt;
    if (auto list = registry_text_list(*value)) return std::move(*list);
    auto text = registry_text(*value);
    if (!text) return std::nullopt;
    std::vector<std::string> pieces;
    std::string_view rest = *text;
    for (;;) {
        const auto semicolon = rest.find(';');
        const std::string_view piece = text::trim_white_space(rest.substr(0, semicolon));
        if (!piece.empty()) pieces.emplace_back(piece);
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    return pieces;
}

std::vector<std::string> normalise_policy_list(const std::vector<std::string>& entries) {
    std::vector<std::string> kept;
    for (const auto& entry : entries) {
        const std::string_view trimmed = text::trim_white_space(entry);
        if (trimmed.empty()) continue;
        if (std::ranges::any_of(kept, [&](const std::string& k) { return equal_ignoring_ascii_case(k, trimmed); }))
            continue;
        kept.emplace_back(trimmed);
    }
    return kept;
}

std::vector<std::string> join_policy_lists(const std::optional<std::vector<std::string>>& machine,
                                           const std::optional<std::vector<std::string>>& user) {
    std::vector<std::string> joined;
    if (machine) joined = *machine;
    if (user) joined.insert(joined.end(), user->begin(), user->end());
    return joined;
}

std::optional<std::string> trim_policy_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = text::trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

PolicyLibrary parse_policy_library(std::string_view entry) {
    if (const auto eq = entry.find('='); eq != std::string_view::npos)
        return {std::string(text::trim_white_space(entry.substr(0, eq))),
                std::string(text::trim_white_space(entry.substr(eq + 1)))};
    std::string_view name = entry;
    while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.remove_suffix(1);
    if (const auto cut = name.find_last_of("\\/"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
    return {std::string(name), std::string(entry)};
}

std::string expand_percent_variables(std::string_view text) {
    std::string out;
    std::string_view rest = text;
    for (;;) {
        const auto open = rest.find('%');
        if (open == std::string_view::npos) {
            out += rest;
            return out;
        }
        out += rest.substr(0, open);
        const auto close = rest.find('%', open + 1);
        if (close == std::string_view::npos) {
            out += '%';
            rest.remove_prefix(open + 1);
            continue;
        }
        if (close == open + 1) {
            out += '%';
            rest.remove_prefix(close);  // the second "%" may open a reference
            continue;
        }
        const std::string_view name = rest.substr(open + 1, close - open - 1);
        if (auto value = environment_text(name)) {
            out += *value;
        } else {
            out += '%';
            out += name;
            out += '%';
        }
        rest.remove_prefix(close + 1);
    }
}

std::string policy_to_json(const OrganisationPolicy& p) {
    return json::compact_text([&](json::Writer& out) {
        out.begin_object();
        out.key("libraries").begin_array();
        for (const auto& library : p.libraries)
            out.begin_object().key("name").string(library.name).key("path").string(library.path).end_object();
        out.end_array();
        write_text_or_null(out.key("defaultLibrary"), p.default_library);
        write_texts(out.key("brandProfiles"), p.brand_profiles);
        write_text_or_null(out.key("defaultPdfBrand"), p.default_pdf_brand);
        write_text_or_null(out.key("appColoursBrand"), p.app_colours_brand);
        write_texts(out.key("excludedApps"), p.excluded_apps);
        write_texts(out.key("blurTerms"), p.blur_terms);
        write_texts(out.key("sensitiveFieldPatterns"), p.sensitive_field_patterns);
        write_yes_no_or_null(out.key("autoStart"), p.auto_start);
        write_texts(out.key("locked"), p.locked);
        out.key("disableUpdateCheck").boolean(p.disable_update_check);
        out.key("disableKeystrokeRecording").boolean(p.disable_keystroke_recording);
        write_yes_no_or_null(out.key("recordTypingByDefault"), p.record_typing_by_default);
        write_yes_no_or_null(out.key("includeOutputByDefault"), p.include_output_by_default);
        write_yes_no_or_null(out.key("showUnnamedTyping"), p.show_unnamed_typing);
        write_text_or_null(out.key("language"), p.language);
        write_text_or_null(out.key("languageTone"), p.language_tone);
        write_text_or_null(out.key("blurStrength"), p.blur_strength);
        out.key("disableGuideLocks").boolean(p.disable_guide_locks);
        write_text_or_null(out.key("guideLockRecoveryPassword"), p.guide_lock_recovery_password);
        write_yes_no_or_null(out.key("recordPcAndLogin"), p.record_pc_and_login);
        out.end_object();
    });
}

void policy_get(framework::Invoke& call) { call.responder.resolve_json_text(policy_to_json(organisation_policy())); }

}  // namespace pavix::app
