// Focus, foreground and input-desktop queries.

#include "pavix/capture-win32/focus.h"

#include <algorithm>

#include "pavix/base/ascii.h"
#include "pavix/platform/win32/desktops.h"
#include "pavix/platform/win32/window_queries.h"
#include "window/window_calls.h"

namespace pavix::capture_win32 {

using namespace pavix::win32;

std::optional<FocusedControl> focused_control(HWND window) {
    if (!window) return std::nullopt;
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (thread == 0) return std::nullopt;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info) || !info.hwndFocus) return std::nullopt;
    FocusedControl control;
    control.focus = info.hwndFocus;
    const HWND parent = GetAncestor(control.focus, GA_PARENT);
    control.control_id = GetDlgCtrlID(control.focus);
    control.root = root_of(control.focus);
    auto class_name = window_class_name(control.focus);
    if (!class_name) return std::nullopt;
    control.class_name = std::move(*class_name);
    if (parent) control.parent_class_name = window_class_name(parent);
    return control;
}

std::optional<WindowInfo> root_window_info(HWND window) {
    if (!window) return std::nullopt;
    return read_window_info(root_of(window));
}

std::optional<WindowInfo> foreground_window_info() {
    const HWND foreground = GetForegroundWindow();
    if (!foreground) return std::nullopt;
    return read_window_info(root_of(foreground));
}

std::optional<WindowInfo> first_visible_app_window(std::uint32_t excluded_pid) {
    for (HWND window : visible_windows()) {
        const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
        if (ex_style & WS_EX_TOOLWINDOW) continue;
        WindowInfo info = read_window_info(window);
        if (info.pid == excluded_pid || is_blank(info.title) || info.frame.empty()) continue;
        return info;
    }
    return std::nullopt;
}

bool input_desktop_is_default() {
    const HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (!desktop) return false;
    char16_t name[64] = {};
    DWORD needed = 0;
    const BOOL read = GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name, &needed);
    CloseDesktop(desktop);
    if (!read) return false;
    return base::eq_ignore_ascii_case(from_utf16_until_nul(name, 64), "default");
}

}  // namespace pavix::capture_win32
