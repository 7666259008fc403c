#pragma once
// Per-window command permissions. Every command a page may call has grants
// naming the windows that may call it; the framework checks them before the
// command handler or a framework service sees the call.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pavix::framework {

// Only the application's own page (served from the asset set) is "local";
// nothing is ever granted to a remote origin.
enum class GrantContext { local, remote };

struct Grant {
    std::string window;  // a plain label: matches only the window of that name
    GrantContext context = GrantContext::local;
};

struct Permission {
    std::string identifier;  // "allow-policy-get"
    std::vector<Grant> grants;
};

// Command name (or framework operation, "plugin:<service>|<operation>") to
// its permission.
class PermissionTable {
public:
    void grant(std::string command, std::string identifier, std::vector<std::string> windows);

    // True when the command is granted to the window for the local page. A name
    // that is no command has no grants and is refused. The pages' storage
    // operations (ops::kStorageJoin, ops::kStorageSet, ops::kStorageKeep,
    // ops::kStorageKept) are part of a page's plumbing, as its event stream
    // is: granted wherever listening is.
    [[nodiscard]] bool allows(std::string_view command, std::string_view window, bool local_page = true) const;

    [[nodiscard]] const std::map<std::string, Permission, std::less<>>& entries() const { return entries_; }
    [[nodiscard]] std::size_t grant_count() const;
    [[nodiscard]] std::size_t grant_count(std::string_view window) const;

private:
    std::map<std::string, Permission, std::less<>> entries_;
};

// The framework's page-facing operations, as the page names them.
namespace ops {
inline constexpr std::string_view kEventListen = "plugin:event|listen";
inline constexpr std::string_view kEventUnlisten = "plugin:event|unlisten";
inline constexpr std::string_view kWindowHide = "plugin:window|hide";
inline constexpr std::string_view kWindowMinimize = "plugin:window|minimize";
inline constexpr std::string_view kWindowSetFocus = "plugin:window|set_focus";
inline constexpr std::string_view kWindowSetTheme = "plugin:window|set_theme";
inline constexpr std::string_view kWindowShow = "plugin:window|show";
inline constexpr std::string_view kWindowUnminimize = "plugin:window|unminimize";
inline constexpr std::string_view kWindowSetSize = "plugin:window|set_size";
inline constexpr std::string_view kWindowStartDragging = "plugin:window|start_dragging";
inline constexpr std::string_view kDialogOpen = "plugin:dialog|open";
inline constexpr std::string_view kDialogSave = "plugin:dialog|save";
inline constexpr std::string_view kAutostartEnable = "plugin:autostart|enable";
inline constexpr std::string_view kAutostartDisable = "plugin:autostart|disable";
inline constexpr std::string_view kAutostartIsEnabled = "plugin:autostart|is_enabled";
// Local storage shared between windows whose pages each keep their own
// (Backend::separate_page_storage); the changes reach the other windows as
// kStorageEvent {key, value}.
inline constexpr std::string_view kStorageService = "plugin:storage|";
inline constexpr std::string_view kStorageJoin = "plugin:storage|join";
inline constexpr std::string_view kStorageSet = "plugin:storage|set";
inline constexpr std::string_view kStorageEvent = "pavix://storage";
// A window's page hands over the whole of its journal (kStorageKeep
// {items}: the items it keeps of its own for the next page of the window,
// none once it holds nothing), which the application keeps too, in case the
// window's browser ends without writing its storage; a page at its start
// asks for what an earlier run's page of the window kept (kStorageKept: the
// items, or null), until a page of the window keeps one in this run.
inline constexpr std::string_view kStorageKeep = "plugin:storage|keep";
inline constexpr std::string_view kStorageKept = "plugin:storage|kept";
}  // namespace ops

}  // namespace pavix::framework
