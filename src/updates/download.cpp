#include "updates/download.h"

#include <fmt/format.h>

#include "pavix/framework/app.h"
#include "pavix/framework/args.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/durable_write.h"
#include "system/command_error.h"
#include "updates/commands.h"
#include "updates/install_kind.h"
#include "updates/minisign.h"
#include "updates/pending.h"
#include "updates/semver.h"

namespace pavix::app {
namespace {

constexpr std::string_view kVersionField = "version:";

std::string version_json(std::string_view version) {
    return json::compact_text([&](json::Writer& writer) { writer.string(version); });
}

std::expected<std::string, std::string> fetch(const FoundUpdate& found, std::string_view running,
                                              const HttpLimits& limits) {
    if (!found.download_url.starts_with("https://"))
        framework::logger(kUpdatesLog)->warn("the update is downloaded without HTTPS from {}", found.download_url);
    auto answer = http_get(
        {.url = found.download_url, .accept = "application/octet-stream", .user_agent = update_user_agent(running)},
        limits);
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (answer->status < 200 || answer->status > 299)
        return std::unexpected(
            fmt::format("Download request failed with status: {} {}", answer->status, answer->reason));
    return std::move(answer->body);
}

// Replaces the updates folder's content with the download and its record.
std::expected<void, std::string> store_download(const std::filesystem::path& folder, const FoundUpdate& found,
                                                std::string_view bytes) {
    library::FileSystem& fs = library::default_file_system();
    remove_downloaded_update(folder);
    if (auto made = fs.create_folder_all(folder); !made) return std::unexpected(made.error().text());
    if (auto written = library::write_new_file_durably(folder / kSetupFileName, library::bytes_of(bytes), fs); !written)
        return std::unexpected(written.error().text());
    if (auto written = write_pending_update(folder, {.version = found.version, .signature = found.signature}); !written)
        return std::unexpected(written.error().text());
    return {};
}

}  // namespace

bool signed_version_matches(std::string_view signed_for, std::string_view version) {
    auto a = parse_semantic_version(without_leading_v(signed_for));
    auto b = parse_semantic_version(without_leading_v(version));
    if (a && b) return *a == *b;
    return signed_for == version;
}

std::expected<void, std::string> verify_download(const UpdateSettings& settings, const FoundUpdate& found,
                                                 std::span<const std::byte> bytes) {
    if (!settings.pubkey) return std::unexpected(std::string("no public key in the app's configuration"));
    auto signature = verify_minisign_base64(*settings.pubkey, found.signature, bytes);
    if (!signature) return std::unexpected(std::move(signature.error()));
    const auto field = signed_version_field(signature->trusted_comment);
    if (!field) {
        if (!settings.require_signed_version) return {};
        return std::unexpected(std::string(
            "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
            "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."));
    }
    const std::string_view signed_for = field->substr(kVersionField.size());
    if (!signed_version_matches(signed_for, found.version))
        return std::unexpected(
            fmt::format("The update was signed for version {} but the update endpoint announced version {}. The "
                        "endpoint response may have been tampered with to force installing a different release.",
                        signed_for, found.version));
    return {};
}

void updates_download(framework::Invoke& call) {
    if (!updates_on(install_kind())) return reject(call.responder, updates_off_error());
    auto service = framework::service<UpdateService>(call, "state");
    if (!service) return call.responder.reject_text(service.error());
    std::optional<FoundUpdate> found;
    {
        std::scoped_lock lock((*service)->cell->mutex);
        found = (*service)->cell->found;
    }
    if (!found) return reject(call.responder, {"noUpdate", "Check for updates first."});
    const auto folder = updates_folder(*call.app);
    if (!folder) return reject(call.responder, {"updateDownloadFailed", "no app data folder"});

    // The same release already waits: nothing to fetch.
    {
        const auto lock = lock_updates_folder(*call.app);
        auto pending = read_pending_update(*folder);
        if (pending && pending->version == found->version &&
            library::default_file_system().symlink_metadata(*folder / kSetupFileName))
            return call.responder.resolve_json_text(version_json(found->version));
    }

    const auto log = framework::logger(kUpdatesLog);
    auto bytes = fetch(*found, call.app->config().package.version, (*service)->limits);
    std::expected<void, std::string> verified;
    if (bytes) {
        auto settings = read_update_settings(call.app->config().updater_json);
        verified = settings ? verify_download(*settings, *found, library::bytes_of(*bytes))
                            : std::unexpected(std::move(settings.error()));
    } else {
        verified = std::unexpected(std::move(bytes.error()));
    }
    if (!verified) {
        log->warn("update download or signature check failed: {}", verified.error());
        return reject(call.responder, {"updateDownloadFailed", std::move(verified.error())});
    }

    const auto lock = lock_updates_folder(*call.app);
    if (auto stored = store_download(*folder, *found, *bytes); !stored)
        return reject(call.responder, {"updateDownloadFailed", std::move(stored.error())});
    log->info("update {} downloaded; it installs at the next start", found->version);
    call.responder.resolve_json_text(version_json(found->version));
}

}  // namespace pavix::app
