#pragma once
// Whether a window may be read through UI Automation when the user did not
// click it directly (a menu that opened, a pop-up, the element under the
// resting cursor, the focused field): never this program, never a
// remote-desktop or virtual-machine client, never the touch keyboard, never
// an excluded application, and only while the recording runs.
//
// None of these fail: a process or path that cannot be read counts as the
// rules say. The capture state's lock is taken for single reads only, never
// while a process is queried.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pavix/capture-win32/focus.h"
#include "pavix/capture-win32/window.h"
#include "pavix/capture/program_names.h"
#include "pavix/capture/state_machine.h"

namespace pavix::capture {

// The stem of this program's executable ("zuvrak-pavix.exe" and its
// siblings).
inline constexpr std::string_view kOwnExeStem = "zuvrak-pavix";
// The process of the touch keyboard and the dictation panel.
inline constexpr std::string_view kTouchKeyboardExe = "TextInputHost.exe";

// True when the window may be read. `related_pids` are the processes of the
// window's owner chain and of the element read.
[[nodiscard]] bool may_read_window(const capture_win32::WindowInfo& window, std::span<const std::uint32_t> related_pids,
                                   const SharedStateMachine* capture_state);
// The recording state (Recording, Degraded, or paused for an excluded
// application) and the excluded applications allow the window.
[[nodiscard]] bool recording_allows_window(const SharedStateMachine& capture_state,
                                           const capture_win32::WindowInfo& window,
                                           std::span<const std::uint32_t> related_pids);
// The window's executable is excluded; a window without a path is whenever
// the list is not empty.
[[nodiscard]] bool window_is_excluded(const SharedStateMachine& capture_state, const capture_win32::WindowInfo& window);
// One of the processes other than `skip_pid` runs an excluded executable.
[[nodiscard]] bool any_process_is_excluded(const SharedStateMachine& capture_state, std::uint32_t skip_pid,
                                           std::span<const std::uint32_t> pids);

// The window's executable name begins with the stem, in any case.
[[nodiscard]] bool is_own_program(const capture_win32::WindowInfo& window);
// "code.exe", "devenv.exe", "idea64.exe" ... (ASCII case ignored).
[[nodiscard]] bool is_code_editor_exe(std::string_view exe_name);
// The name with A-Z lowered equals an entry byte for byte (the entries are
// lower case already, as the excluded list keeps them).
[[nodiscard]] bool exe_in_list(std::span<const std::string> lower_case_list, std::string_view exe_name);

}  // namespace pavix::capture
