// Readable windows and the program lists behind them.

#include "pavix/capture/uia/readable.h"

#include <algorithm>
#include <array>

#include "pavix/platform/win32/processes.h"

namespace pavix::capture {

using capture_win32::window_exe_name;

namespace {

constexpr std::array<std::string_view, 19> kCodeEditors = {
    "code.exe",        "code - insiders.exe", "cursor.exe",       "windsurf.exe",   "devenv.exe",
    "notepad++.exe",   "sublime_text.exe",    "powershell_ise.exe", "ssms.exe",     "azuredatastudio.exe",
    "idea64.exe",      "pycharm64.exe",       "webstorm64.exe",   "rider64.exe",    "clion64.exe",
    "goland64.exe",    "phpstorm64.exe",      "datagrip64.exe",   "zed.exe",
};

bool is_touch_keyboard(std::string_view name) { return eq_ignore_ascii_case(name, kTouchKeyboardExe); }

}  // namespace

bool is_own_program(const capture_win32::WindowInfo& window) {
    const auto name = window_exe_name(window);
    return name && name->size() >= kOwnExeStem.size() &&
           eq_ignore_ascii_case(std::string_view(*name).substr(0, kOwnExeStem.size()), kOwnExeStem);
}

bool is_code_editor_exe(std::string_view exe_name) {
    return std::any_of(kCodeEditors.begin(), kCodeEditors.end(),
                       [&](std::string_view editor) { return eq_ignore_ascii_case(editor, exe_name); });
}

bool exe_in_list(std::span<const std::string> lower_case_list, std::string_view exe_name) {
    const std::string lower = base::to_ascii_lower(exe_name);
    return std::find(lower_case_list.begin(), lower_case_list.end(), lower) != lower_case_list.end();
}

bool window_is_excluded(const SharedStateMachine& capture_state, const capture_win32::WindowInfo& window) {
    const auto name = window_exe_name(window);
    return name_in_list_ignore_case(capture_state.lock()->excluded_apps, name);
}

bool any_process_is_excluded(const SharedStateMachine& capture_state, std::uint32_t skip_pid,
                             std::span<const std::uint32_t> pids) {
    for (const std::uint32_t pid : pids) {
        if (pid == skip_pid) continue;
        const auto name = capture_win32::process_exe_name(pid);
        if (name_in_list_ignore_case(capture_state.lock()->excluded_apps, name)) return true;
    }
    return false;
}

bool recording_allows_window(const SharedStateMachine& capture_state, const capture_win32::WindowInfo& window,
                             std::span<const std::uint32_t> related_pids) {
    const RecordingState state = capture_state.lock()->state;
    const auto* paused = state.get_if<RecordingState::Paused>();
    if (!state.is_capturing() && !(paused && paused->reason.is<PauseReason::ExcludedApp>())) return false;
    if (window_is_excluded(capture_state, window)) return false;
    return !any_process_is_excluded(capture_state, window.pid, related_pids);
}

bool may_read_window(const capture_win32::WindowInfo& window, std::span<const std::uint32_t> related_pids,
                     const SharedStateMachine* capture_state) {
    const std::uint32_t own = win32::GetCurrentProcessId();
    if (window.pid == own) return false;
    if (std::find(related_pids.begin(), related_pids.end(), own) != related_pids.end()) return false;
    if (is_own_program(window)) return false;
    const bool hosted_client = window.hosted_exe && is_remote_session_client(*window.hosted_exe);
    if (const auto name = window_exe_name(window)) {
        if (is_remote_session_client(*name) || hosted_client || is_touch_keyboard(*name)) return false;
    } else if (hosted_client) {
        return false;
    }
    if (window.hosted_exe && is_touch_keyboard(*window.hosted_exe)) return false;
    for (const std::uint32_t pid : related_pids) {
        const auto name = capture_win32::process_exe_name(pid);
        if (name && is_touch_keyboard(*name)) return false;
    }
    if (!capture_state) return true;
    return recording_allows_window(*capture_state, window, related_pids);
}

}  // namespace pavix::capture
