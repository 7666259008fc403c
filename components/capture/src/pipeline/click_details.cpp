// What a click record shows besides the click: positions in percent of the
// screenshot, the element lookup's members, the open menu under the point,
// the filter button of a header cell, and the screenshot of a window for the
// other steps.

#include <algorithm>
#include <cmath>
#include <utility>

#include "pavix/base/ascii.h"
#include "pavix/base/saturating.h"
#include "pavix/capture/uia/menus.h"
#include "pipeline/pipeline_run.h"
#include "screenshot/rects.h"

namespace pavix::capture {

namespace {

double percent_of_length(double offset, double length) {
    // std::round rounds halves away from zero.
    return std::round(offset / length * 100.0 * 1000.0) / 1000.0;
}

std::optional<PxRect> clip_to_capture(const PxRect& box, const PxRect& rect) {
    const PxRect c = intersection(box, rect);
    if (width_of(c) <= 0 || height_of(c) <= 0) return std::nullopt;
    return c;
}

double capture_width(const PxRect& r) { return static_cast<double>(width_of(r)); }
double capture_height(const PxRect& r) { return static_cast<double>(height_of(r)); }

}  // namespace

double percent_x(std::int32_t x, const PxRect& rect) noexcept {
    return percent_of_length(static_cast<double>(x) - rect.left, capture_width(rect));
}

double percent_y(std::int32_t y, const PxRect& rect) noexcept {
    return percent_of_length(static_cast<double>(y) - rect.top, capture_height(rect));
}

std::optional<PercentPoint> point_percent(std::int32_t x, std::int32_t y, const PxRect& rect) noexcept {
    if (capture_width(rect) <= 0 || capture_height(rect) <= 0) return std::nullopt;
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return std::nullopt;
    return PercentPoint{percent_x(x, rect), percent_y(y, rect)};
}

std::optional<PercentBox> box_percent(const PxRect& box, const PxRect& rect) noexcept {
    if (capture_width(rect) <= 0 || capture_height(rect) <= 0) return std::nullopt;
    const auto c = clip_to_capture(box, rect);
    if (!c) return std::nullopt;
    return PercentBox{percent_x(c->left, rect), percent_y(c->top, rect),
                      percent_of_length(capture_width(*c), capture_width(rect)),
                      percent_of_length(capture_height(*c), capture_height(rect))};
}

std::vector<MenuItemBox> menu_items_to_boxes(std::span<const MenuItem> items, const PxRect& rect) {
    std::vector<MenuItemBox> boxes;
    boxes.reserve(items.size());
    const bool usable = capture_width(rect) >= 1 && capture_height(rect) >= 1;
    for (const auto& item : items) {
        MenuItemBox box{item.name, std::nullopt};
        if (usable && item.bounds) box.box = box_percent(*item.bounds, rect);
        boxes.push_back(std::move(box));
    }
    return boxes;
}

bool hits_filter_button(const ElementInfo& element, std::int32_t x, std::int32_t y, float scale) noexcept {
    if (!element.filter_header || !element.bounds) return false;
    const PxRect& b = *element.bounds;
    if (b.right - b.left <= 0 || b.bottom - b.top <= 0) return false;
    const float side = std::round(std::max(scale, 1.0f) * 18.0f);
    const std::int32_t m = std::min(b.bottom - b.top, base::saturating_cast<std::int32_t>(side));
    return b.right - m <= x && x < b.right && b.bottom - m <= y && y < b.bottom;
}

ClickLookupMembers click_uia_members(LookupOutcome outcome) {
    if (const auto* found = std::get_if<LookupOutcome::Found>(&outcome.value);
        found && is_ih_window_class(found->element.class_name)) {
        return {UiaLookupRecord{UiaLookupRecord::Status::skipped, found->ms, found->retried, "remote session", false},
                std::nullopt};
    }
    return click_lookup_members(std::move(outcome));
}

std::expected<ClickDetails, std::string> capture_click_details(const PipelineInputs& inputs,
                                                               const capture_win32::ClickNotice& click,
                                                               const ClickFraming& framing) {
    const capture_win32::WindowInfo& w = framing.window;
    if (!framing.label) {
        (void)inputs.lookup_requests.send(
            LookupRequest{LookupRequest::Lookup{true, click.tick, click.sequence, w.hwnd, click.x, click.y}});
    }
    PxRect area = w.frame;
    if (framing.second) {
        const PxRect& t = framing.second->frame;
        area = {std::min(area.left, t.left), std::min(area.top, t.top), std::max(area.right, t.right),
                std::max(area.bottom, t.bottom)};
    }
    auto grabbed =
        select_capture_monitor(inputs.config.monitor_scope, area, click.x, click.y, inputs.config.target_monitor);
    if (!grabbed) return std::unexpected(std::move(grabbed.error()));
    Screenshot shot = std::move(*grabbed);
    ClickDetails details;
    details.window_gone = top_window_differs(w.hwnd, click.x, click.y);
    CaptureTarget target;
    target.pid = w.pid;
    target.frame = w.frame;
    if (framing.second) target.second_window = CaptureTarget::Window{framing.second->frame, framing.second->pid};
    capture_screenshot(shot, inputs.config.monitor_scope, target, framing.shell, framing.top_windows,
                       details.window_gone);
    const std::vector<std::string> excluded = inputs.state.lock()->excluded_apps;
    mask_excluded_windows(shot, excluded);

    if (framing.label) {
        details.uia = {UiaLookupRecord::Status::skipped, 0, false, *framing.label, false};
    } else {
        auto members =
            click_uia_members(request_element_lookup(inputs.lookup_replies, click.sequence, framing.lookup_start,
                                                     framing.lookup_start + inputs.config.lookup_wait));
        details.uia = std::move(members.uia);
        details.element = std::move(members.element);
    }
    const PxRect& rect = shot.rect;
    if (details.uia.status != UiaLookupRecord::Status::skipped) {
        if (auto menu = find_open_menu_items(inputs.open_menus, w.hwnd, click.x, click.y, click.tick)) {
            details.menu_items = menu_items_to_boxes(menu->items, rect);
            details.menu_showing = menu->fills_window;
        }
    }
    details.click_pct = point_percent(click.x, click.y, rect);
    if (details.uia.status == UiaLookupRecord::Status::ok && details.element && details.element->bounds)
        details.element_pct = box_percent(*details.element->bounds, rect);
    details.filter_button = click.button == capture_win32::kLeftButton && details.element &&
                            details.uia.status == UiaLookupRecord::Status::ok &&
                            hits_filter_button(*details.element, click.x, click.y, shot.scale);
    details.capture = build_record_capture(shot, inputs.config.monitor_scope);
    details.screenshot_ms = shot.capture_ms;
    details.screenshot = ScreenshotPixels{std::move(shot.pixels), shot.width, shot.height};
    return details;
}

std::optional<Screenshot> capture_window_screenshot(const PipelineConfig& config, const SharedStateMachine& state,
                                                    const capture_win32::WindowInfo& window) {
    const auto excluded = active_excluded_apps(&state);
    if (!excluded) return std::nullopt;
    if (window.exe_path) {
        const std::string_view name = exe_file_name(*window.exe_path);
        if (std::ranges::any_of(*excluded, [&](const std::string& e) { return base::eq_ignore_ascii_case(name, e); }))
            return std::nullopt;
    }
    auto shot = capture_step_screenshot(window, config.monitor_scope, config.target_monitor);
    if (!shot) return std::nullopt;
    mask_excluded_windows(*shot, *excluded);
    return std::move(*shot);
}

}  // namespace pavix::capture
