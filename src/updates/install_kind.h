#pragma once
// How this copy was installed, which decides whether it updates itself and
// how; the updates folder where a downloaded update waits; and its removal.
//
// Only "checks" (a setup program that updates itself) and "portable" update;
// every update operation asks `updates_on(install_kind())` first.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "system/command_error.h"

namespace pavix::framework {
class App;
}

namespace pavix::app {

enum class InstallKind : std::uint8_t {
    checks = 0,     // installed by an updating setup program (NSIS, deb, AppImage)
    store = 1,      // runs as a packaged application
    msi = 2,        // installed by an MSI package
    policy = 3,     // the organisation policy switches update checks off
    portable = 4,   // no installer recorded, and a usable "Pavix data" folder beside the program
    read_only = 5,  // no installer (or rpm, or an unknown one) and nowhere to write beside the program
};

// The installer type recorded in the program file (ASCII case ignored);
// any other recorded value is `unrecognised`, which counts like none here.
enum class InstallerMarker : std::uint8_t { none, deb, rpm, app_image, msi, nsis, unrecognised };

[[nodiscard]] InstallerMarker read_installer_marker(const std::optional<std::string>& recorded);
// "nsis", "msi", "deb", "rpm", "appimage"; empty for none and unrecognised.
[[nodiscard]] std::string_view installer_word(InstallerMarker marker);

// What `updates_channel` answers: "checks", "store", "msi", "policy",
// "portable", "readOnly".
[[nodiscard]] std::string_view install_kind_word(InstallKind kind);

// Updates are on for the kinds whose two lowest bits are clear.
[[nodiscard]] constexpr bool updates_on(InstallKind kind) { return (static_cast<unsigned>(kind) & 3u) == 0; }

// The installer marker of this process (from its portable probe).
[[nodiscard]] InstallerMarker current_installer_marker();

// Worked out again on every call from the probe (package name, installer
// marker), the organisation policy and the portable data folder. Never fails.
[[nodiscard]] InstallKind install_kind();

// The local data folder's "updates" folder; nothing when the local data
// folder cannot be resolved.
[[nodiscard]] std::optional<std::filesystem::path> updates_folder(framework::App& app);

// Deletes the updates folder with everything in it. An absent folder is
// left alone silently; a failed deletion is only logged as a warning.
void remove_downloaded_update(const std::filesystem::path& folder);

// "updatesOff": what every update command answers for a kind without updates.
[[nodiscard]] CommandError updates_off_error();

// The target of the update log lines.
inline constexpr std::string_view kUpdatesLog = "zuvrak_pavix_lib::updates";

}  // namespace pavix::app
