#include "system/app_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "pavix/base/utf.h"
#include "pavix/framework/app.h"
#include "pavix/framework/paths.h"
#include "pavix/framework/plugins/log.h"
#include "system/command_error.h"
#include "system/environment.h"

namespace pavix::app {
namespace {

constexpr std::string_view kAppFolderLog = "zuvrak_pavix_lib::app_folder";

struct Cells {
    std::mutex mutex;
    std::optional<PortableProbe> probe;  // a test's stand-in for the system's
    bool portable_known = false;
    std::optional<path> portable;
    bool roaming_known = false;
    std::optional<path> roaming;
    std::optional<std::string> local_failure;  // a test's failure of the local data folder
};

Cells& cells() {
    static Cells c;
    return c;
}

std::optional<path> portable_locked(Cells& c) {
    if (!c.portable_known) {
        c.portable = resolve_portable_data_folder(c.probe ? *c.probe : system_portable_probe());
        c.portable_known = true;
    }
    return c.portable;
}

// Whether the folder may hold the user's files: see framework::check_own_folder.
bool users_own(const path& folder) {
    return framework::check_own_folder(folder, framework::home_folder(), ::geteuid()).has_value();
}

std::optional<path> to_path(std::u16string_view units) {
    auto text = base::utf16_to_utf8(units);
    if (!text || text->empty()) return std::nullopt;
    return path(*text);
}

}  // namespace

std::optional<std::string> current_package_full_name() {
    win32::UINT32 length = 0;
    if (win32::GetCurrentPackageFullName(&length, nullptr) !=
        static_cast<win32::LONG>(win32::ERROR_INSUFFICIENT_BUFFER))
        return std::nullopt;
    std::u16string name(length, u'\0');
    if (win32::GetCurrentPackageFullName(&length, name.data()) != 0) return std::nullopt;
    name.resize(length > 0 ? length - 1 : 0);
    return base::utf16_to_utf8(name);
}

std::optional<std::string> installer_kind() {
#ifdef _WIN32
    return std::nullopt;  // a copy built here is portable unless packaged
#else
    return std::string("xdg");
#endif
}

PortableProbe system_portable_probe() {
    PortableProbe probe;
    probe.package_full_name = current_package_full_name();
    probe.installer_kind = installer_kind();
    if (auto program = current_program_path()) probe.program = std::move(*program);
    return probe;
}

std::expected<path, std::string> current_program_path() {
    std::u16string buffer(32768, u'\0');
    const auto n = win32::GetModuleFileNameW(win32::HMODULE{}, buffer.data(), static_cast<win32::DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return std::unexpected(windows_error_text(win32::GetLastError()));
    auto program = to_path(std::u16string_view(buffer.data(), n));
    if (!program) return std::unexpected(windows_error_text(win32::ERROR_INVALID_DATA));
    return std::move(*program);
}

PortableProbe portable_probe() {
    Cells& c = cells();
    std::scoped_lock lock(c.mutex);
    return c.probe ? *c.probe : system_portable_probe();
}

std::optional<path> known_folder(const win32::KNOWNFOLDERID& id) {
    std::u16string units;
    if (win32::SHGetKnownFolderPath(id, win32::KF_FLAG_DEFAULT, win32::HANDLE{}, units) != win32::S_OK)
        return std::nullopt;
    return to_path(units);
}

std::optional<path> resolve_portable_data_folder(const PortableProbe& probe, library::FileSystem& fs) {
    if (probe.package_full_name || probe.installer_kind || !probe.program) return std::nullopt;
    const path program_folder = probe.program->parent_path();
    if (program_folder.empty()) return std::nullopt;
    const path folder = program_folder / kPortableFolderName;
    if (!fs.create_folder_all(folder)) return std::nullopt;
    // Writing a file is the only sure test: a folder that exists may still
    // refuse new files (Program Files without rights).
    const path check = folder / ".write-check";
    if (auto meta = fs.symlink_metadata(check); meta && !fs.remove_file(check)) return std::nullopt;
    auto file = fs.create_new(check);
    if (!file) return std::nullopt;
    const bool closed = (*file)->close().has_value();
    file->reset();
    (void)fs.remove_file(check);
    if (!closed) return std::nullopt;
    return folder;
}

std::optional<path> resolve_roaming_app_folder(framework::App& app, library::FileSystem& fs) {
    const auto appdata = environment_text("APPDATA");
    if (!appdata || appdata->empty()) return app.paths().data;
    const path base(*appdata);
    const path current = base / "Zuvrak" / "Pavix";
    const path legacy = base / "Zuvrak Pavix";
    if (fs.symlink_metadata(current)) return current;
    const auto legacy_meta = fs.metadata(legacy);
    if (!legacy_meta || legacy_meta->kind != library::FileKind::folder) return current;
    // Moved only from a folder of the user's own to a place of theirs; else
    // the folder answered is the one the start check refuses.
    if (!users_own(legacy)) return legacy;
    if (!users_own(current)) return current;
    auto moved = fs.create_folder_all(base / "Zuvrak");
    if (moved) moved = fs.rename_no_replace(legacy, current);
    if (moved) {
        framework::logger(kAppFolderLog)->info("moved {} to {}", legacy.string(), current.string());
        return current;
    }
    framework::logger(kAppFolderLog)
        ->warn("couldn't move {} to {} ({}); using it where it is", legacy.string(), current.string(),
               moved.error().text());
    return legacy;
}

std::optional<path> portable_data_folder() {
    Cells& c = cells();
    std::scoped_lock lock(c.mutex);
    return portable_locked(c);
}

std::optional<path> app_data_folder(framework::App& app) {
    Cells& c = cells();
    std::scoped_lock lock(c.mutex);
    if (auto portable = portable_locked(c)) return portable;
    if (!c.roaming_known) {
        c.roaming = resolve_roaming_app_folder(app);
        c.roaming_known = true;
    }
    return c.roaming;
}

std::expected<void, std::string> check_app_data_folder(framework::App& app) {
    const auto folder = app_data_folder(app);
    if (!folder) return {};
    const framework::OwnFolder own{*folder, "the application's app-data folder",
                                   std::getenv("APPDATA") ? "APPDATA" : "XDG_DATA_HOME"};
    return framework::check_own_folders(std::span(&own, 1));
}

std::expected<path, std::string> app_local_data_folder(framework::App& app) {
    {
        Cells& c = cells();
        std::scoped_lock lock(c.mutex);
        if (c.local_failure) return std::unexpected(*c.local_failure);
    }
    if (auto portable = portable_data_folder()) return *portable / "Local";
    return app.paths().local_data;
}

std::expected<path, std::string> app_log_folder(framework::App& app) {
    if (auto portable = portable_data_folder()) return *portable / "Logs";
    return app.paths().log;
}

std::optional<path> profile_subfolder(std::string_view name) {
    auto profile = known_folder(win32::FOLDERID_Profile);
    if (!profile) return std::nullopt;
    path folder = *profile / name;
    if (!users_own(folder) || !library::default_file_system().create_folder_all(folder)) return std::nullopt;
    return folder;
}

void reset_app_folders_for_testing(std::optional<PortableProbe> probe) {
    Cells& c = cells();
    std::scoped_lock lock(c.mutex);
    c.probe = std::move(probe);
    c.portable_known = c.roaming_known = false;
    c.portable.reset();
    c.roaming.reset();
    c.local_failure.reset();
}

void fail_local_data_folder_for_testing(std::optional<std::string> error) {
    Cells& c = cells();
    std::scoped_lock lock(c.mutex);
    c.local_failure = std::move(error);
}

}  // namespace pavix::app
