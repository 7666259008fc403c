#include "shell/identity.h"

#include <algorithm>

#include "pavix/base/utf.h"
#include "pavix/json/writer.h"
#include "pavix/text/unicode.h"
#include "system/environment.h"
#include "system/registry.h"

namespace pavix::app {
namespace {

constexpr std::string_view kOneDriveAccounts = R"(Software\Microsoft\OneDrive\Accounts)";
constexpr std::string_view kOfficeUserInfo = R"(Software\Microsoft\Office\Common\UserInfo)";
constexpr std::size_t kShortestName = 3;

void add_account_value(std::vector<std::string>& candidates, const RegistryKey& account, std::string_view name) {
    auto text = registry_value_as(account, name, &registry_text);
    if (!text) return;
    if (const auto at = text->find('@'); at != std::string::npos) candidates.push_back(text->substr(0, at));
    candidates.push_back(std::move(*text));
}

void add_one_drive_accounts(std::vector<std::string>& candidates) {
    auto accounts = open_registry_key(win32::HKEY_CURRENT_USER, kOneDriveAccounts, win32::KEY_READ);
    if (!accounts) return;
    for (const auto& name : enumerate_sub_keys(*accounts)) {
        if (!name) continue;
        auto account = open_registry_key(accounts->get(), *name, win32::KEY_READ);
        if (!account) continue;
        add_account_value(candidates, *account, "UserEmail");
        add_account_value(candidates, *account, "DisplayName");
    }
}

void add_office_user(std::vector<std::string>& candidates) {
    auto info = open_registry_key(win32::HKEY_CURRENT_USER, kOfficeUserInfo, win32::KEY_READ);
    if (!info) return;
    if (auto name = registry_value_as(*info, "UserName", &registry_text)) candidates.push_back(std::move(*name));
}

}  // namespace

std::vector<std::string> identity_name_candidates() {
    std::vector<std::string> candidates;
    if (auto login = environment_text("USERNAME")) candidates.push_back(std::move(*login));
    add_one_drive_accounts(candidates);
    add_office_user(candidates);

    std::vector<std::string> kept;
    std::vector<std::string> keys;
    for (auto& candidate : candidates) {
        const std::string_view trimmed = text::trim_white_space(candidate);
        if (base::count_scalars(trimmed) < kShortestName) continue;
        std::string key = text::to_lower(trimmed);
        if (std::ranges::find(keys, key) != keys.end()) continue;
        keys.push_back(std::move(key));
        kept.push_back(std::move(candidate));
    }
    return kept;
}

std::string read_trimmed_env(std::string_view name) {
    auto value = environment_text(name);
    return value ? std::string(text::trim_white_space(*value)) : std::string();
}

std::string clamp_text_100(std::string_view text) { return std::string(base::truncate_scalars(text, 100)); }

void identity_names(framework::Invoke& call) {
    call.responder.resolve_json_text(json::compact_text([](json::Writer& writer) {
        writer.begin_array();
        for (const auto& name : identity_name_candidates()) writer.string(name);
        writer.end_array();
    }));
}

void identity_machine(framework::Invoke& call) {
    call.responder.resolve_json_text(json::compact_text([](json::Writer& writer) {
        writer.begin_object()
            .key("pc")
            .string(clamp_text_100(read_trimmed_env("COMPUTERNAME")))
            .key("login")
            .string(clamp_text_100(read_trimmed_env("USERNAME")))
            .end_object();
    }));
}

}  // namespace pavix::app
