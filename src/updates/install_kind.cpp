#include "updates/install_kind.h"

#include "pavix/base/ascii.h"
#include "pavix/framework/app.h"
#include "pavix/framework/plugins/log.h"
#include "pavix/json/writer.h"
#include "pavix/library/fs/file_system.h"
#include "system/app_folder.h"
#include "system/policy.h"
#include "updates/commands.h"

namespace pavix::app {

InstallerMarker read_installer_marker(const std::optional<std::string>& recorded) {
    if (!recorded) return InstallerMarker::none;
    struct Known {
        std::string_view text;
        InstallerMarker marker;
    };
    static constexpr Known kKnown[] = {
        {"deb", InstallerMarker::deb}, {"rpm", InstallerMarker::rpm},   {"AppImage", InstallerMarker::app_image},
        {"MSI", InstallerMarker::msi}, {"NSIS", InstallerMarker::nsis},
    };
    for (const auto& known : kKnown)
        if (base::eq_ignore_ascii_case(*recorded, known.text)) return known.marker;
    return InstallerMarker::unrecognised;
}

std::string_view installer_word(InstallerMarker marker) {
    switch (marker) {
        case InstallerMarker::nsis:
            return "nsis";
        case InstallerMarker::msi:
            return "msi";
        case InstallerMarker::deb:
            return "deb";
        case InstallerMarker::rpm:
            return "rpm";
        case InstallerMarker::app_image:
            return "appimage";
        case InstallerMarker::none:
        case InstallerMarker::unrecognised:
            break;
    }
    return {};
}

std::string_view install_kind_word(InstallKind kind) {
    switch (kind) {
        case InstallKind::checks:
            return "checks";
        case InstallKind::store:
            return "store";
        case InstallKind::msi:
            return "msi";
        case InstallKind::policy:
            return "policy";
        case InstallKind::portable:
            return "portable";
        case InstallKind::read_only:
            break;
    }
    return "readOnly";
}

InstallerMarker current_installer_marker() { return read_installer_marker(portable_probe().installer_kind); }

InstallKind install_kind() {
    const PortableProbe probe = portable_probe();
    if (probe.package_full_name) return InstallKind::store;
    const InstallerMarker marker = read_installer_marker(probe.installer_kind);
    const bool switched_off = organisation_policy().disable_update_check;
    switch (marker) {
        case InstallerMarker::msi:
            return InstallKind::msi;
        case InstallerMarker::deb:
        case InstallerMarker::app_image:
        case InstallerMarker::nsis:
            return switched_off ? InstallKind::policy : InstallKind::checks;
        case InstallerMarker::none:
        case InstallerMarker::rpm:
        case InstallerMarker::unrecognised:
            break;
    }
    if (switched_off) return InstallKind::policy;
    // The portable folder is only ever made for a copy without a marker, so
    // rpm and unknown markers end as read-only.
    return portable_data_folder() ? InstallKind::portable : InstallKind::read_only;
}

CommandError updates_off_error() { return {"updatesOff", "This copy of Pavix doesn't check for updates."}; }

std::optional<std::filesystem::path> updates_folder(framework::App& app) {
    auto local = app_local_data_folder(app);
    if (!local) return std::nullopt;
    return *local / "updates";
}

void remove_downloaded_update(const std::filesystem::path& folder) {
    library::FileSystem& fs = library::default_file_system();
    if (!fs.symlink_metadata(folder)) return;
    if (auto removed = fs.remove_folder_all(folder); !removed)
        framework::logger(kUpdatesLog)->warn("couldn't remove the downloaded update: {}", removed.error().text());
}

void updates_channel(framework::Invoke& call) {
    call.responder.resolve_json_text(
        json::compact_text([](json::Writer& writer) { writer.string(install_kind_word(install_kind())); }));
}

}  // namespace pavix::app
