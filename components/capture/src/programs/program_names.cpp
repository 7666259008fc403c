#include "pavix/capture/program_names.h"

#include <algorithm>
#include <array>

#include "pavix/text/unicode.h"

namespace pavix::capture {

namespace {

constexpr std::array<std::string_view, 32> kRemoteSessionClients = {
    "mstsc.exe",
    "msrdc.exe",
    "wfica32.exe",
    "cdviewer.exe",
    "vmconnect.exe",
    "rdcman.exe",
    "mremoteng.exe",
    "remotedesktopmanager.exe",
    "remotedesktopmanager64.exe",
    "remotedesktopmanagerfree.exe",
    "royalts.exe",
    "teamviewer.exe",
    "anydesk.exe",
    "rustdesk.exe",
    "vmware-view.exe",
    "vmware-remotemks.exe",
    "vmware.exe",
    "vmplayer.exe",
    "vmrc.exe",
    "virtualboxvm.exe",
    "rdclient.windows.exe",
    "vncviewer.exe",
    "tvnviewer.exe",
    "remmina",
    "xfreerdp",
    "xfreerdp3",
    "sdl-freerdp",
    "vncviewer",
    "xtigervncviewer",
    "remote-viewer",
    "virt-viewer",
    "wfica",
};

// The last component (after '\' or '/') has the extension "exe": a point
// that is not its first character, then exactly those three letters.
bool last_component_is_exe(std::string_view name) {
    const auto slash = name.find_last_of("\\/");
    const std::string_view component = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const auto dot = component.rfind('.');
    return dot != std::string_view::npos && dot != 0 && component.substr(dot + 1) == "exe";
}

}  // namespace

bool is_remote_session_client(std::string_view exe_name) {
    const std::string lower = text::to_ascii_lower(exe_name);
    if (std::find(kRemoteSessionClients.begin(), kRemoteSessionClients.end(), lower) != kRemoteSessionClients.end())
        return true;
    return lower.size() >= 9 && lower.starts_with("vncviewer") && last_component_is_exe(lower);
}

bool name_in_list_ignore_case(std::span<const std::string> list, const std::optional<std::string>& name) {
    if (!name) return !list.empty();
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
        return eq_ignore_ascii_case(text::trim_white_space(entry), *name);
    });
}

}  // namespace pavix::capture
