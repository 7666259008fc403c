#pragma once
// Windows as the recorder sees them: which window is under a point (looking
// through tool tips), what a window is (title, class, program, frame,
// elevation), and the top-level windows on screen in z-order.
//
// None of these fail: a Windows call that fails leaves the affected value
// absent, 0 or Unknown, and the caller decides. Texts from Windows are
// decoded from UTF-16 with U+FFFD for unpaired surrogates.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/platform/win32/types.h"

namespace pavix::capture_win32 {

// A rectangle in physical pixels of the virtual screen.
struct PxRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    [[nodiscard]] bool empty() const noexcept { return right <= left || bottom <= top; }
    friend bool operator==(const PxRect&, const PxRect&) = default;
};

enum class Elevation : std::uint8_t { NotElevated = 0, Elevated = 1, Unknown = 2 };

// One top-level window as read now.
struct WindowInfo {
    std::string title;
    std::optional<std::string> exe_path;
    std::optional<std::string> hosted_exe;  // the app hosted by an "ApplicationFrameWindow"
    std::optional<std::string> class_name;
    win32::HWND hwnd;
    PxRect frame;
    std::uint32_t pid = 0;
    Elevation elevation = Elevation::Unknown;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// One entry of visible_top_windows().
struct TopWindow {
    std::optional<std::uint32_t> hosted_pid;
    win32::HWND hwnd;
    PxRect frame;  // never empty
    std::uint32_t pid = 0;
    bool see_through = false;    // layered or transparent, or a shell CoreWindow
    bool click_through = false;  // layered and transparent
    bool shell_core_window = false;

    friend bool operator==(const TopWindow&, const TopWindow&) = default;
};

// The window under a point; absent when there is none.
struct WindowAtPoint {
    bool skipped = false;  // windows were looked through to find `top`
    win32::HWND hit_root;  // the root of the window first hit
    win32::HWND child;     // the deepest window under the point inside `top`
    win32::HWND top;       // the chosen top-level window
};

// The part of a path after its last '\' or '/' (the whole path when it has
// neither; empty when it ends in one).
[[nodiscard]] std::string_view path_file_name(std::string_view path) noexcept;

[[nodiscard]] WindowInfo read_window_info(win32::HWND window);
[[nodiscard]] PxRect window_frame_rect(win32::HWND window);
// Visible, not minimised and not cloaked (a failed cloak query: not cloaked).
[[nodiscard]] bool is_window_shown(win32::HWND window);
[[nodiscard]] std::optional<std::string> process_image_path(std::uint32_t pid);
[[nodiscard]] std::optional<std::string> process_exe_name(std::uint32_t pid);
// The process ids of the window's owners (at most eight) and its root owner,
// without 0 and without repeats, in first-seen order.
[[nodiscard]] std::vector<std::uint32_t> owner_process_ids(win32::HWND window);
[[nodiscard]] std::optional<std::uint32_t> frame_hosted_process(win32::HWND frame);
[[nodiscard]] std::vector<win32::HWND> visible_windows();
[[nodiscard]] std::vector<win32::HWND> find_windows_by_class(std::u16string_view class_name,
                                                             const std::vector<win32::HWND>& excluded);
// Executable file names by process id, for one visible_top_windows call.
using ExeNameCache = std::map<std::uint32_t, std::optional<std::string>>;
[[nodiscard]] std::optional<TopWindow> describe_top_window(win32::HWND window, ExeNameCache& cache);
[[nodiscard]] std::vector<TopWindow> visible_top_windows();
// For a combo box's drop-down list or a menu window: the root of the window
// its GUI thread shows as active (drop-down) or as menu owner (menu).
[[nodiscard]] std::optional<win32::HWND> combo_list_owner(win32::HWND window);

[[nodiscard]] std::optional<WindowAtPoint> window_at_point(std::int32_t x, std::int32_t y);
[[nodiscard]] std::optional<WindowInfo> window_info_at_point(std::int32_t x, std::int32_t y);
[[nodiscard]] std::optional<std::uint32_t> top_process_at_point(std::int32_t x, std::int32_t y);
[[nodiscard]] std::vector<std::uint32_t> process_ids_at_point(std::int32_t x, std::int32_t y);
[[nodiscard]] std::vector<std::uint32_t> window_process_ids(win32::HWND top, bool skipped, win32::HWND hit_root);
// The process-wide list of owned, caption-less pop-ups that UI Automation
// announced as tool tips and that window_at_point looks through.
void add_see_through_window(std::int32_t x, std::int32_t y, std::uint32_t pid);
void remove_see_through_window(win32::HWND window);

// GetClassNameW into 256 units; absent when nothing can be read.
[[nodiscard]] std::optional<std::string> window_class_name(win32::HWND window);

}  // namespace pavix::capture_win32
