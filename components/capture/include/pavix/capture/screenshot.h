#pragma once
// Screenshots of a recording: choosing the monitor, grabbing the step's
// window area or the whole monitor, painting over what does not belong to
// the step (other programs lying over its window, the touch keyboard and its
// sister panels, excluded programs), finding the visible notification
// pop-ups, and describing the capture for the recorded fact.
//
// Everything runs on the caller's thread and keeps no state between calls;
// several captures may run at once. Painting works on rectangles only: the
// z-ordered list of visible top-level windows, what of each is visible, and
// fills of one colour.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pavix/capture-win32/window.h"
#include "pavix/capture/record_members.h"
#include "pavix/platform/win32/types.h"

namespace pavix::capture {

// One grabbed picture.
struct Screenshot {
    std::vector<std::uint8_t> pixels;  // red, green, blue, alpha; rows top to bottom, each width × 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<PxRect> notifications;  // screen pixels; filled by capture_screenshot
    PxRect rect;                        // the captured area, in screen pixels
    PxRect monitor;                     // the bounds of the monitor the area lies on
    double capture_ms = 0;              // time spent grabbing, rounded to 0.1 ms
    float scale = 1.0f;                 // effective DPI / 96 of the monitor; 1 when unknown
};

// Fill colours, as 32-bit values stored little-endian: grey D0 D5 DD FF and
// opaque black.
inline constexpr std::uint32_t kGreyFill = 0xFFDDD5D0;
inline constexpr std::uint32_t kBlackFill = 0xFF000000;

// --- Grabbing ---------------------------------------------------------------------

// Chooses the monitor (the target monitor when one is set, else the one under
// the point), works out the area (outside monitor mode the part of the window
// frame on that monitor, when there is one; else the whole monitor) and grabs
// it. Errors: "The selected monitor is no longer available", "Not found
// monitor", "out of range integral type conversion attempted" and the texts
// of failing Windows calls.
[[nodiscard]] std::expected<Screenshot, std::string> select_capture_monitor(bool monitor_mode,
                                                                            std::optional<PxRect> window_frame,
                                                                            std::int32_t x, std::int32_t y,
                                                                            std::optional<PxRect> target_monitor);
// True when the window is hidden at the point: another top-level window is
// there, or none is.
[[nodiscard]] bool top_window_differs(win32::HWND window, std::int32_t x, std::int32_t y);
// The window is one of the desktop shell's own surfaces (taskbar, desktop,
// Start, search, lock screen, touch keyboard...); File Explorer windows are not.
[[nodiscard]] bool is_shell_surface(const capture_win32::WindowInfo& window);
// What the screenshot covers, for the recorded fact; call it after masking.
// The notifications become percentages of the captured area.
[[nodiscard]] RecordCapture build_record_capture(const Screenshot& screenshot, bool monitor_mode);

// --- Painting ----------------------------------------------------------------------

// What the screenshot is of: the step's window and, when a step involves two
// top-level windows, the second one.
struct CaptureTarget {
    struct Window {
        PxRect frame;
        std::uint32_t pid = 0;
    };
    std::optional<Window> second_window;
    std::uint32_t pid = 0;
    PxRect frame;
};

// One entry of the z-ordered window list (topmost first) as painting uses it.
struct CaptureWindow {
    PxRect frame;
    std::uint32_t pid = 0;
    bool see_through = false;
    bool click_through = false;
    bool shell_core_window = false;  // these show notification pop-ups
};

struct StackedRect {
    PxRect rect;
    bool collect = false;      // its visible parts are wanted
    bool see_through = false;  // it hides nothing below it
};

// The screenshot of a step whose window is known: grab (select_capture_monitor
// at the frame's centre), then capture_screenshot. The caller masks excluded
// programs and builds the record.
[[nodiscard]] std::expected<Screenshot, std::string> capture_step_screenshot(const capture_win32::WindowInfo& window,
                                                                             bool monitor_mode,
                                                                             std::optional<PxRect> target_monitor);

// Lists where notification pop-ups are visible and paints grey over the
// text-input panels and, outside monitor mode, over what other programs show
// above the step's window. `windows` is a z-ordered list the caller took
// (absent: taken now); `covering` says the step's window is not the top
// window at the point the caller tested, and then everything but the visible
// parts of the step's windows turns grey.
void capture_screenshot(Screenshot& screenshot, bool monitor_mode, const CaptureTarget& target, bool shell_surface,
                        std::optional<std::vector<capture_win32::TopWindow>> windows, bool covering);

// Paints black what is visible of the windows of excluded programs (names of
// executables, ASCII case ignored): a window whose program is listed, or
// whose owner chain holds one. While the list is not empty, a window whose
// program cannot be named is painted too, and so is one with an owner that
// cannot be named. An empty list changes nothing.
void mask_excluded_windows(Screenshot& screenshot, std::span<const std::string> excluded);

// Which windows lie above the target and hide it, one flag per window.
[[nodiscard]] std::vector<bool> covering_windows(std::span<const CaptureWindow> windows, const CaptureTarget& target,
                                                 std::uint32_t own_pid, bool shell_surface);
// The visible parts of the rectangles to collect, topmost first.
[[nodiscard]] std::vector<PxRect> visible_regions(std::span<const StackedRect> stack);
// What is left of `a` once `b` is cut out: up to four pieces (top, bottom,
// left, right).
[[nodiscard]] std::vector<PxRect> subtract_rect(const PxRect& a, const PxRect& b);
// Sets the pixels of the rectangles (screen pixels, clipped to the captured
// area and scaled to the picture) to the colour.
void fill_rects(Screenshot& screenshot, std::span<const PxRect> rects, std::uint32_t pixel);

}  // namespace pavix::capture
