// Painting over what does not belong to a step, and the screenshot of a step
// whose window is known.

#include <map>

#include "pavix/capture/program_names.h"
#include "pavix/capture/screenshot.h"
#include "pavix/capture/typing/panels.h"
#include "pavix/platform/win32/processes.h"
#include "pavix/platform/win32/window_queries.h"
#include "screenshot/rects.h"

namespace pavix::capture {

using capture_win32::TopWindow;

namespace {

// More notification regions than this collapse to their bounding box.
constexpr std::size_t kMaxNotificationRegions = 50;
// A cut around the second window stops once it leaves more pieces than this.
constexpr std::size_t kMaxRemainingPieces = 256;

CaptureWindow capture_window(const TopWindow& w) {
    return {w.frame, w.pid, w.see_through, w.click_through, w.shell_core_window};
}

std::vector<CaptureWindow> capture_windows(const std::vector<TopWindow>& list) {
    std::vector<CaptureWindow> windows;
    windows.reserve(list.size());
    for (const auto& w : list) windows.push_back(capture_window(w));
    return windows;
}

// Appends the rectangles clipped to the area, the empty ones left out.
void append_clipped(std::vector<PxRect>& out, std::span<const PxRect> rects, const PxRect& area) {
    for (const PxRect& r : rects)
        if (const PxRect clipped = intersection(r, area); !is_empty(clipped)) out.push_back(clipped);
}

PxRect bounding_box(std::span<const PxRect> rects) {
    PxRect box = rects.front();
    for (const PxRect& r : rects)
        box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
    return box;
}

std::vector<PxRect> notification_areas(std::span<const CaptureWindow> windows, const std::vector<bool>& covering,
                                       std::uint32_t own_pid, const PxRect& area) {
    std::vector<StackedRect> stack;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const CaptureWindow& w = windows[i];
        stack.push_back({w.frame, w.shell_core_window && !covering[i] && w.pid != own_pid,
                         !covering[i] && (w.see_through || w.pid == own_pid)});
    }
    std::vector<PxRect> regions = visible_regions(stack);
    if (regions.size() > kMaxNotificationRegions) regions = {bounding_box(regions)};
    std::vector<PxRect> clipped;
    append_clipped(clipped, regions, area);
    return clipped;
}

// What is left of the area once the step's windows are cut out of it.
std::vector<PxRect> outside_the_step_windows(std::span<const CaptureWindow> windows, const CaptureTarget& target,
                                             const PxRect& area) {
    std::vector<PxRect> cutters{target.second_window->frame, target.frame};
    const std::size_t index = target_index(windows, target);
    for (std::size_t i = 0; i < index && i < windows.size(); ++i)
        if (belongs_to_target(windows[i].pid, target)) cutters.push_back(windows[i].frame);
    std::vector<PxRect> remaining{area};
    for (const PxRect& cutter : cutters) {
        remaining = subtract_from_each(remaining, cutter);
        if (remaining.size() > kMaxRemainingPieces) break;
    }
    return remaining;
}

}  // namespace

std::expected<Screenshot, std::string> capture_step_screenshot(const capture_win32::WindowInfo& window,
                                                               bool monitor_mode,
                                                               std::optional<PxRect> target_monitor) {
    const PxRect frame = window.frame;
    // Integer division rounds toward zero: a frame from -101 to 100 has its centre at -1.
    const auto centre_x = static_cast<std::int32_t>(frame.left + width_of(frame) / 2);
    const auto centre_y = static_cast<std::int32_t>(frame.top + height_of(frame) / 2);
    auto shot = select_capture_monitor(monitor_mode, frame, centre_x, centre_y, target_monitor);
    if (!shot) return shot;
    const bool covering = !monitor_mode && top_window_differs(window.hwnd, centre_x, centre_y);
    const CaptureTarget target{std::nullopt, window.pid, frame};
    capture_screenshot(*shot, monitor_mode, target, is_shell_surface(window), std::nullopt, covering);
    return shot;
}

void capture_screenshot(Screenshot& screenshot, bool monitor_mode, const CaptureTarget& target, bool shell_surface,
                        std::optional<std::vector<TopWindow>> windows, bool covering) {
    const std::uint32_t own_pid = win32::GetCurrentProcessId();
    const bool look_again = covering && !monitor_mode;
    std::vector<TopWindow> main_list;
    std::optional<std::vector<TopWindow>> second_list;
    if (windows) {
        main_list = std::move(*windows);
        if (look_again) second_list = capture_win32::visible_top_windows();
    } else {
        main_list = capture_win32::visible_top_windows();
        if (look_again) second_list = main_list;
    }
    const std::vector<PxRect> panels = text_input_host_frames(main_list);
    const std::vector<CaptureWindow> main = capture_windows(main_list);
    const PxRect area = screenshot.rect;

    const std::vector<bool> flags =
        monitor_mode ? std::vector<bool>(main.size(), false) : covering_windows(main, target, own_pid, shell_surface);
    screenshot.notifications = notification_areas(main, flags, own_pid, area);

    std::vector<PxRect> grey;
    append_clipped(grey, panels, area);
    if (!monitor_mode) {
        // Other programs' windows lying over the step's window.
        std::vector<StackedRect> stack;
        for (std::size_t i = 0; i < main.size(); ++i) {
            if (flags[i])
                stack.push_back({main[i].frame, true, main[i].see_through});
            else if (belongs_to_target(main[i].pid, target))
                stack.push_back({main[i].frame, false, false});
        }
        append_clipped(grey, visible_regions(stack), area);

        if (target.second_window) {
            const auto outside = outside_the_step_windows(main, target, area);
            grey.insert(grey.end(), outside.begin(), outside.end());
        }

        if (second_list) {
            // The step's window is hidden at the point: all but its visible parts turns grey.
            std::vector<StackedRect> look;
            for (const TopWindow& top : *second_list) {
                const CaptureWindow w = capture_window(top);
                if (!overlaps(w.frame, area)) continue;
                if (belongs_to_target(w.pid, target))
                    look.push_back({w.frame, false, false});
                else if (w.pid == own_pid)
                    continue;
                else if (w.shell_core_window || !w.click_through)
                    look.push_back({w.frame, true, false});
            }
            look.push_back({area, true, false});
            append_clipped(grey, visible_regions(look), area);
        }
    }
    fill_rects(screenshot, grey, kGreyFill);
}

void mask_excluded_windows(Screenshot& screenshot, std::span<const std::string> excluded) {
    if (excluded.empty()) return;
    const std::vector<TopWindow> windows = capture_win32::visible_top_windows();
    const std::uint32_t own_pid = win32::GetCurrentProcessId();
    std::map<std::uint32_t, std::optional<std::string>> names;
    auto name_of = [&](std::uint32_t pid) -> const std::optional<std::string>& {
        auto it = names.find(pid);
        if (it == names.end()) it = names.emplace(pid, capture_win32::process_exe_name(pid)).first;
        return it->second;
    };

    std::vector<StackedRect> stack;
    for (const TopWindow& top : windows) {
        const PxRect frame = top.frame;
        bool masked = false;
        if (overlaps(frame, screenshot.rect) && top.pid != own_pid) {
            // Fails closed: a program that cannot be named might be an excluded one.
            masked = name_in_list_ignore_case(excluded, name_of(top.pid));
            if (!masked && top.hwnd) {
                const win32::HWND root = [&] {
                    const win32::HWND r = win32::GetAncestor(top.hwnd, win32::GA_ROOT);
                    return r ? r : top.hwnd;
                }();
                for (std::uint32_t pid : capture_win32::owner_process_ids(root)) {
                    if (pid == top.pid || pid == own_pid) continue;
                    if (name_in_list_ignore_case(excluded, name_of(pid))) {
                        masked = true;
                        break;
                    }
                }
            }
        }
        stack.push_back({frame, masked, top.see_through || top.pid == own_pid});
    }
    fill_rects(screenshot, visible_regions(stack), kBlackFill);
}

}  // namespace pavix::capture
