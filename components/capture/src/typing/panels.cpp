#include "pavix/capture/typing/panels.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "pavix/capture/program_names.h"
#include "screenshot/rects.h"

namespace pavix::capture {

std::vector<PxRect> text_input_host_frames(std::span<const capture_win32::TopWindow> windows) {
    std::map<std::uint32_t, std::optional<std::string>> names;
    auto is_text_input_host = [&](std::uint32_t pid) {
        auto it = names.find(pid);
        if (it == names.end()) it = names.emplace(pid, capture_win32::process_exe_name(pid)).first;
        return it->second && eq_ignore_ascii_case(*it->second, "TextInputHost.exe");
    };
    std::vector<PxRect> frames;
    for (const auto& window : windows)
        if (is_text_input_host(window.pid) || (window.hosted_pid && is_text_input_host(*window.hosted_pid)))
            frames.push_back(window.frame);
    return frames;
}

std::optional<PercentBox> next_rect_in_percent(std::span<const PxRect>& rects, const PxRect& area) {
    if (is_empty(area)) return std::nullopt;
    const double width = static_cast<double>(area.right) - area.left;
    const double height = static_cast<double>(area.bottom) - area.top;
    auto round3 = [](double value) { return std::round(value * 1000) / 1000; };
    while (!rects.empty()) {
        const PxRect clipped = intersection(rects.front(), area);
        rects = rects.subspan(1);
        if (is_empty(clipped)) continue;
        return PercentBox{round3((static_cast<double>(clipped.left) - area.left) / width * 100),
                          round3((static_cast<double>(clipped.top) - area.top) / height * 100),
                          round3((static_cast<double>(clipped.right) - clipped.left) / width * 100),
                          round3((static_cast<double>(clipped.bottom) - clipped.top) / height * 100)};
    }
    return std::nullopt;
}

}  // namespace pavix::capture
