#include "updates/check.h"

#include <fmt/format.h>

#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/read.h"
#include "pavix/json/writer.h"
#include "system/command_error.h"
#include "system/shell_open.h"
#include "updates/commands.h"

namespace pavix::app {
namespace {

constexpr std::string_view kArch = "x86_64";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Rust's debug form of a list of texts: ["a", "b"].
std::string quoted_list(const std::vector<std::string>& keys) {
    std::string out = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", " : "") + json::debug_quoted(keys[i]);
    return out + "]";
}

std::expected<CheckRequest, std::string> prepare_check(const framework::App& app, InstallKind kind) {
    auto settings = read_update_settings(app.config().updater_json);
    if (!settings) return std::unexpected(settings.error());
    auto running = parse_semantic_version(app.config().package.version);
    if (!running)
        return std::unexpected(fmt::format("the running version {} is not a semantic version",
                                           json::debug_quoted(app.config().package.version)));
    return CheckRequest{.endpoints = std::move(settings->endpoints),
                        .running = std::move(*running),
                        .kind = kind,
                        .marker = current_installer_marker()};
}

std::string update_info_json(const std::optional<FoundUpdate>& found) {
    return json::compact_text([&](json::Writer& writer) {
        if (!found) {
            writer.null();
            return;
        }
        writer.begin_object().key("version").string(found->version).key("notes");
        if (found->notes)
            writer.string(*found->notes);
        else
            writer.null();
        writer.key("published");
        if (found->published)
            writer.integer(*found->published);
        else
            writer.null();
        writer.end_object();
    });
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint, const CheckRequest& request) {
    const std::string version = percent_encode(request.running.to_string());
    const std::string target = request.kind == InstallKind::portable ? "windows-x86_64-portable" : "windows";
    const std::string_view word = installer_word(request.marker);
    const std::string_view bundle_type = word.empty() ? "unknown" : word;
    std::string url(endpoint);
    const std::pair<std::string_view, std::string_view> values[] = {
        {"current_version", version}, {"target", target}, {"arch", kArch}, {"bundle_type", bundle_type}};
    for (const auto& [name, value] : values) {
        replace_all(url, fmt::format("{{{{{}}}}}", name), value);
        replace_all(url, fmt::format("%7B%7B{}%7D%7D", name), value);
    }
    return url;
}

std::vector<std::string> platform_keys(InstallKind kind, InstallerMarker marker) {
    if (kind == InstallKind::portable) return {"windows-x86_64-portable"};
    std::vector<std::string> keys;
    if (const std::string_view word = installer_word(marker); !word.empty())
        keys.push_back(fmt::format("windows-{}-{}", kArch, word));
    keys.push_back(fmt::format("windows-{}", kArch));
    return keys;
}

std::expected<std::optional<FoundUpdate>, std::string> found_update_in(const ReleaseDocument& release,
                                                                       const CheckRequest& request) {
    if (release.version <= request.running) return std::nullopt;
    FoundUpdate found{.version = release.version.to_string(), .notes = release.notes, .published = release.published};
    if (release.everywhere) {
        found.download_url = release.everywhere->url;
        found.signature = release.everywhere->signature;
        return found;
    }
    const auto keys = platform_keys(request.kind, request.marker);
    for (const auto& key : keys) {
        for (const auto& [name, platform] : *release.platforms) {
            if (name != key) continue;
            found.download_url = platform.url;
            found.signature = platform.signature;
            return found;
        }
    }
    if (keys.size() == 1)
        return std::unexpected(
            fmt::format("the platform `{}` was not found in the response `platforms` object", keys.front()));
    return std::unexpected(fmt::format(
        "None of the fallback platforms `{}` were found in the response `platforms` object", quoted_list(keys)));
}

std::expected<std::optional<FoundUpdate>, std::string> check_for_update(const CheckRequest& request,
                                                                        const HttpLimits& limits) {
    const std::string user_agent = update_user_agent(request.running.to_string());
    std::string last_failure = "no update endpoint answered";
    for (const auto& endpoint : request.endpoints) {
        auto answer = http_get(
            {.url = fill_endpoint(endpoint, request), .accept = "application/json", .user_agent = user_agent}, limits);
        if (!answer) {
            last_failure = std::move(answer.error());
            continue;
        }
        if (answer->status == 204) return std::nullopt;
        if (answer->status < 200 || answer->status > 299) {
            last_failure = fmt::format("the update endpoint answered {} {}", answer->status, answer->reason);
            continue;
        }
        auto release = parse_release_document(answer->body);
        if (!release) return std::unexpected(std::move(release.error()));
        return found_update_in(*release, request);
    }
    return std::unexpected(std::move(last_failure));
}

void updates_check(framework::Invoke& call) {
    const InstallKind kind = install_kind();
    if (!updates_on(kind)) return reject(call.responder, updates_off_error());
    auto service = framework::service<UpdateService>(call, "state");
    if (!service) return call.responder.reject_text(service.error());
    auto request = prepare_check(*call.app, kind);
    if (!request) return reject(call.responder, {"updateCheckFailed", std::move(request.error())});

    auto found = check_for_update(*request, (*service)->limits);
    const auto log = framework::logger(kUpdatesLog);
    if (!found) {
        log->warn("update check failed: {}", found.error());
        return reject(call.responder, {"updateCheckFailed", std::move(found.error())});
    }
    log->info("update check: {}", *found ? (*found)->version : std::string("this is the newest version"));
    const std::string answer = update_info_json(*found);
    {
        std::scoped_lock lock((*service)->cell->mutex);
        (*service)->cell->found = std::move(*found);
    }
    call.responder.resolve_json_text(answer);
}

}  // namespace pavix::app
