#pragma once
// Where the application keeps its own files.
//
// An installed copy uses the roaming folder (%APPDATA%\Zuvrak\Pavix; an older
// %APPDATA%\Zuvrak Pavix is moved there on first use) and the framework's
// local data and log folders. A portable copy (not packaged, no installer
// marker) keeps everything in "Pavix data" beside its program file, provided
// it can write there: the app-data folder is that folder, the local data and
// log folders its "Local" and "Logs" subfolders.
//
// The portable folder and the roaming folder are each worked out once per
// process, on first use from any thread (concurrent first callers wait for
// the one result), and never change afterwards. Nothing here creates the
// roaming, local or log folder; whoever writes there creates it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pavix/library/fs/file_system.h"
#include "pavix/platform/win32.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

using std::filesystem::path;

inline constexpr std::string_view kPortableFolderName = "Pavix data";

// What decides whether this copy is portable, and where its program lives.
struct PortableProbe {
    std::optional<std::string> package_full_name;
    std::optional<std::string> installer_kind;  // the installer that put this copy in place, if any
    std::optional<path> program;
};

// The installer marker of this build. The Linux build carries one ("xdg"):
// it keeps its files where the XDG folders say (APPDATA and LOCALAPPDATA
// stand for the XDG data folder), never beside the program.
[[nodiscard]] std::optional<std::string> installer_kind();

// This process's probe: the package name and the program path through the
// platform facade, and the installer marker.
[[nodiscard]] PortableProbe system_portable_probe();
// The full path of the running program file (GetModuleFileNameW), or the
// system's error text.
[[nodiscard]] std::expected<path, std::string> current_program_path();
// The probe this process goes by: a test's stand-in when one was set (see
// reset_app_folders_for_testing), else the system's.
[[nodiscard]] PortableProbe portable_probe();

// The package the process runs as, or nothing.
[[nodiscard]] std::optional<std::string> current_package_full_name();

// A known folder as a path; nothing when the system does not give it.
[[nodiscard]] std::optional<path> known_folder(const win32::KNOWNFOLDERID& id);

// "Pavix data" beside the program, created, when the copy is portable and a
// ".write-check" file can be written there (it is deleted again); nothing
// otherwise.
[[nodiscard]] std::optional<path> resolve_portable_data_folder(
    const PortableProbe& probe, library::FileSystem& fs = library::default_file_system());
// %APPDATA%\Zuvrak\Pavix, moving the legacy %APPDATA%\Zuvrak Pavix there when
// only that exists (a failed move keeps using the legacy folder); without
// APPDATA the framework's data folder. The legacy folder is moved only when
// both it and the new place are the user's own (framework::check_own_folder);
// otherwise the one that is not is answered, for the start to refuse.
[[nodiscard]] std::optional<path> resolve_roaming_app_folder(framework::App& app,
                                                             library::FileSystem& fs = library::default_file_system());

// The once-only portable data folder of this process.
[[nodiscard]] std::optional<path> portable_data_folder();
[[nodiscard]] std::optional<path> app_data_folder(framework::App& app);
// Works out the app-data folder (moving the legacy one when it may) and
// refuses it, with a sentence for the user, unless it is a folder of the
// user's own (framework::check_own_folder). The start stops on a refusal.
[[nodiscard]] std::expected<void, std::string> check_app_data_folder(framework::App& app);
[[nodiscard]] std::expected<path, std::string> app_local_data_folder(framework::App& app);
[[nodiscard]] std::expected<path, std::string> app_log_folder(framework::App& app);
// The user's profile folder joined with `name`, created; nothing on failure
// or when it is not a folder of the user's own (framework::check_own_folder).
[[nodiscard]] std::optional<path> profile_subfolder(std::string_view name);

// Makes app_local_data_folder fail with `error` (nothing: resolve again),
// as the system's path resolver may on Windows; this platform's never
// fails. Cleared by reset_app_folders_for_testing. For tests only.
void fail_local_data_folder_for_testing(std::optional<std::string> error);

// Forgets both once-only results and any injected failure; the next use
// works them out again, with `probe` in place of the system's when given.
// For tests only.
void reset_app_folders_for_testing(std::optional<PortableProbe> probe = std::nullopt);

}  // namespace pavix::app
