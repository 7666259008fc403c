#include "updates/install.h"

#include <fmt/format.h>

#include <algorithm>

#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/read.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/durable_write.h"
#include "pavix/library/util/library_registry.h"
#include "pavix/library/util/unique_suffix.h"
#include "pavix/platform/win32.h"
#include "recorder/recorder_service.h"
#include "system/app_folder.h"
#include "system/command_error.h"
#include "system/shell_open.h"
#include "updates/download.h"
#include "updates/install_kind.h"
#include "updates/minisign.h"
#include "updates/release.h"
#include "updates/update_service.h"

namespace pavix::app {
namespace {

constexpr std::string_view kSignedVersionPrefix = "version:";

using Failure = std::unexpected<std::string>;

// One "--minimized" for every one this process was started with.
std::vector<ProcessArgument> minimized_arguments(const framework::App& app) {
    const auto args = app.args();
    return std::vector<ProcessArgument>(static_cast<std::size_t>(std::ranges::count(args, "--minimized")),
                                        ProcessArgument{"--minimized"});
}

// "setup.exe" whole, once its signature and its signed version hold.
std::expected<std::string, std::string> verified_download(const framework::App& app,
                                                          const std::filesystem::path& folder, const Pending& pending) {
    auto bytes = library::default_file_system().read_file(folder / kSetupFileName, HttpLimits{}.max_body);
    if (!bytes) return Failure(bytes.error().text());
    if (bytes->size() > HttpLimits{}.max_body) return Failure("the downloaded update is too large");
    const auto key = update_public_key(app.config().updater_json);
    if (!key) return Failure("no public key in the app's configuration");
    auto signature = verify_minisign_base64(*key, pending.signature, library::bytes_of(*bytes));
    if (!signature) return Failure(std::move(signature.error()));
    const auto field = signed_version_field(signature->trusted_comment);
    if (!field || !signed_version_matches(field->substr(kSignedVersionPrefix.size()), pending.version)) {
        const std::string signed_for =
            field ? fmt::format("Some({})", json::debug_quoted(field->substr(kSignedVersionPrefix.size()))) : "None";
        return Failure(fmt::format("signed for {}, not {}", signed_for, pending.version));
    }
    return std::move(*bytes);
}

// The installed copy's road: the verified bytes as a fresh file of their own,
// held against writers while its program starts.
std::expected<void, std::string> start_setup_program(framework::App& app, const std::filesystem::path& folder,
                                                     std::string_view verified) {
    library::FileSystem& fs = library::default_file_system();
    const std::filesystem::path program = folder / fmt::format("setup-{}.exe", library::unique_temp_suffix());
    if (auto written = library::write_new_file_durably(program, library::bytes_of(verified), fs); !written)
        return Failure(written.error().text());
    auto held = fs.read_and_hold(program, verified.size());
    if (!held) return Failure(held.error().text());
    if (held->bytes != verified) return Failure("the verified update changed before it could start");
    std::vector<ProcessArgument> arguments{{"/S"}, {"/UPDATE"}, {"/R"}, {"/ARGS"}};
    std::ranges::move(minimized_arguments(app), std::back_inserter(arguments));
    if (auto started = spawn_detached_process({library::path_text(program), std::move(arguments)}); !started)
        return Failure(std::move(started.error().message));
    return {};
}

}  // namespace

bool pending_is_stale(const Pending& pending, std::string_view running) {
    if (pending.attempts >= kInstallAttemptLimit) return true;
    const auto version = parse_semantic_version(pending.version);
    const auto current = parse_semantic_version(running);
    return !version || !current || *version <= *current;
}

std::expected<void, std::string> replace_portable_program(framework::App& app, std::string_view verified) {
    auto program = current_program_path();
    if (!program) return Failure(std::move(program.error()));
    library::FileSystem& fs = library::default_file_system();
    auto new_file = *program;
    new_file.replace_extension("exe.new");
    auto old_file = *program;
    old_file.replace_extension("exe.old");

    (void)fs.remove_file(new_file);
    if (auto written = library::write_new_file_durably(new_file, library::bytes_of(verified), fs); !written)
        return Failure(fmt::format("the new program couldn't be written beside this one: {}", written.error().text()));
    (void)fs.remove_file(old_file);
    if (auto moved = fs.rename_replace(*program, old_file); !moved) {
        (void)fs.remove_file(new_file);
        return Failure(fmt::format("this program couldn't be moved aside: {}", moved.error().text()));
    }
    if (auto placed = fs.rename_replace(new_file, *program); !placed) {
        (void)fs.rename_replace(old_file, *program);
        (void)fs.remove_file(new_file);
        return Failure(fmt::format("the new program couldn't take this one's place: {}", placed.error().text()));
    }

    std::vector<ProcessArgument> arguments{{fmt::format("--replaced={}", win32::GetCurrentProcessId())}};
    std::ranges::move(minimized_arguments(app), std::back_inserter(arguments));
    if (auto started = spawn_detached_process({library::path_text(*program), std::move(arguments)}); !started)
        return Failure(std::move(started.error().message));
    return {};
}

std::expected<void, std::string> install_pending_update(framework::App& app,
                                                        const std::filesystem::path& updates_folder) {
    auto pending = read_pending_update(updates_folder);
    if (!pending) return Failure("no downloaded update");
    auto verified = verified_download(app, updates_folder, *pending);
    if (!verified) return Failure(std::move(verified.error()));

    ++pending->attempts;
    if (auto written = write_pending_update(updates_folder, *pending); !written) return Failure(written.error().text());
    framework::logger(kUpdatesLog)->info("installing update {} (attempt {})", pending->version, pending->attempts);

    if (install_kind() == InstallKind::portable) return replace_portable_program(app, *verified);
    return start_setup_program(app, updates_folder, *verified);
}

bool install_update_at_start(framework::App& app) {
    const auto folder = updates_folder(app);
    if (!folder) return false;
    const auto lock = lock_updates_folder(app);
    if (!updates_on(install_kind())) {
        remove_downloaded_update(*folder);
        return false;
    }
    auto pending = read_pending_update(*folder);
    if (!pending) return false;
    if (pending_is_stale(*pending, app.config().package.version)) {
        remove_downloaded_update(*folder);
        return false;
    }
    auto installed = install_pending_update(app, *folder);
    if (installed) return true;
    framework::logger(kUpdatesLog)->warn("the downloaded update wasn't installed: {}", installed.error());
    remove_downloaded_update(*folder);
    return false;
}

void updates_pending(framework::Invoke& call) {
    framework::App& app = *call.app;
    std::optional<Pending> waiting;
    if (const auto folder = updates_on(install_kind()) ? updates_folder(app) : std::nullopt) {
        if (auto pending = read_pending_update(*folder)) waiting = std::move(*pending);
    }
    call.responder.resolve_json_text(json::compact_text([&](json::Writer& writer) {
        if (waiting && !pending_is_stale(*waiting, app.config().package.version))
            writer.string(waiting->version);
        else
            writer.null();
    }));
}

void updates_install(framework::Invoke& call) {
    framework::App& app = *call.app;
    if (!updates_on(install_kind())) return reject(call.responder, updates_off_error());
    RecorderService* recorder = recorder_service_state(app);
    if (!recorder) return call.responder.reject_text("the recorder service isn't managed");
    if (recorder_is_busy(*recorder))
        return reject(call.responder, {"updateWhileRecording", "Stop the recording before installing the update."});
    const auto folder = updates_folder(app);
    if (!folder) return reject(call.responder, {"noUpdate", "Check for updates first."});

    const auto lock = lock_updates_folder(app);
    auto installed = install_pending_update(app, *folder);
    if (!installed) {
        framework::logger(kUpdatesLog)->warn("the downloaded update wasn't installed: {}", installed.error());
        remove_downloaded_update(*folder);
        return reject(call.responder, {"updateInstallFailed", std::move(installed.error())});
    }
    app.exit(0);
    call.responder.resolve(nullptr);
}

}  // namespace pavix::app
