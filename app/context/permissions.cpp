#include <algorithm>
#include <string>

#include "commands.h"
#include "context/context.h"

namespace pavix::app {
namespace {

// Every command's permission is "allow-" and its name with "-" for "_".
std::string permission_of(std::string_view command) {
    std::string id = "allow-" + std::string(command);
    std::ranges::replace(id, '_', '-');
    return id;
}

struct SpecialGrant {
    std::string_view command;
    std::initializer_list<const char*> windows;
};

// The application's commands that are not for the main window alone. Every
// other command is granted to "main" only.
const SpecialGrant kSpecialGrants[] = {
    {"hotkeys_get", {"main", "recorder-bar"}},
    {"recorder_capture_now", {"main", "recorder-bar"}},
    {"recorder_discard", {"main", "recorder-bar"}},
    {"recorder_exclude_app", {"main", "recorder-bar"}},
    {"recorder_get_state", {"main", "recorder-bar"}},
    {"recorder_pause", {"main", "recorder-bar"}},
    {"recorder_resume", {"main", "recorder-bar"}},
    {"recorder_set_input_source", {"main", "recorder-bar"}},
    {"recorder_stop", {"main", "recorder-bar"}},
    {"recorder_add_shortcut", {"recorder-bar"}},
    {"recorder_bar_heartbeat", {"recorder-bar"}},
    {"recorder_bar_place", {"recorder-bar"}},
    {"recorder_move_bar", {"recorder-bar"}},
    {"recorder_start_again", {"recorder-bar"}},
    {"recorder_undo_start_again", {"recorder-bar"}},
    {"recorder_append_step", {"main", "shortcut-popup"}},
    {"recorder_close_shortcut_popup", {"shortcut-popup"}},
};

struct Operation {
    std::string_view name;
    std::string_view permission;
    std::initializer_list<const char*> windows;
};

// The framework's page-facing operations. Nothing else of the framework
// (event sending, window creation or closing, menus, tray, paths, the
// shortcut, log and update services' own operations) is granted to any page.
const Operation kOperations[] = {
    {framework::ops::kEventListen, "event:allow-listen", {"main", "recorder-bar", "shortcut-popup"}},
    {framework::ops::kEventUnlisten, "event:allow-unlisten", {"main", "recorder-bar", "shortcut-popup"}},
    {framework::ops::kWindowHide, "window:allow-hide", {"main"}},
    {framework::ops::kWindowMinimize, "window:allow-minimize", {"main"}},
    {framework::ops::kWindowSetFocus, "window:allow-set-focus", {"main"}},
    {framework::ops::kWindowSetTheme, "window:allow-set-theme", {"main"}},
    {framework::ops::kWindowShow, "window:allow-show", {"main"}},
    {framework::ops::kWindowUnminimize, "window:allow-unminimize", {"main"}},
    {framework::ops::kWindowSetSize, "window:allow-set-size", {"recorder-bar", "shortcut-popup"}},
    {framework::ops::kWindowStartDragging, "window:allow-start-dragging", {"recorder-bar"}},
    {framework::ops::kDialogOpen, "dialog:allow-open", {"main"}},
    {framework::ops::kDialogSave, "dialog:allow-save", {"main"}},
    {framework::ops::kAutostartEnable, "autostart:allow-enable", {"main"}},
    {framework::ops::kAutostartDisable, "autostart:allow-disable", {"main"}},
    {framework::ops::kAutostartIsEnabled, "autostart:allow-is-enabled", {"main"}},
};

}  // namespace

framework::PermissionTable command_permissions() {
    framework::PermissionTable table;
    for (const CommandEntry& command : command_table()) {
        const auto special = std::ranges::find(kSpecialGrants, command.name, &SpecialGrant::command);
        std::vector<std::string> windows;
        if (special == std::end(kSpecialGrants))
            windows = {"main"};
        else
            windows.assign(special->windows.begin(), special->windows.end());
        table.grant(std::string(command.name), permission_of(command.name), std::move(windows));
    }
    for (const Operation& op : kOperations)
        table.grant(std::string(op.name), std::string(op.permission),
                    std::vector<std::string>(op.windows.begin(), op.windows.end()));
    return table;
}

}  // namespace pavix::app
