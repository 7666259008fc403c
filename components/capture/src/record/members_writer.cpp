#include <algorithm>

#include "pavix/capture/record_writer.h"
#include "record/member_rules.h"

namespace pavix::capture {

using namespace record_json;

namespace {

std::string_view word(Elevation elevation) {
    switch (elevation) {
        case Elevation::not_elevated:
            return "notElevated";
        case Elevation::elevated:
            return "elevated";
        case Elevation::unknown:
            return "unknown";
    }
    return "unknown";
}

std::string_view word(RecordCapture::Mode mode) { return mode == RecordCapture::Mode::monitor ? "monitor" : "window"; }

std::string_view word(UiaLookupRecord::Status status) {
    switch (status) {
        case UiaLookupRecord::Status::ok:
            return "ok";
        case UiaLookupRecord::Status::timeout:
            return "timeout";
        case UiaLookupRecord::Status::error:
            return "error";
        case UiaLookupRecord::Status::skipped:
            return "skipped";
    }
    return "error";
}

void write_ancestor(json::Writer& writer, const AncestorInfo& ancestor) {
    writer.begin_object();
    writer.key("controlType").string(ancestor.control_type);
    writer.key("name").string(ancestor.name);
    writer.end_object();
}

}  // namespace

void write_px_rect(json::Writer& writer, const PxRect& rect) {
    writer.begin_object();
    writer.key("left").integer(rect.left);
    writer.key("top").integer(rect.top);
    writer.key("right").integer(rect.right);
    writer.key("bottom").integer(rect.bottom);
    writer.end_object();
}

void write_percent_point(json::Writer& writer, const PercentPoint& point) {
    writer.begin_object();
    writer.key("x").f64(point.x);
    writer.key("y").f64(point.y);
    writer.end_object();
}

void write_percent_box(json::Writer& writer, const PercentBox& box) {
    writer.begin_object();
    writer.key("x").f64(box.x);
    writer.key("y").f64(box.y);
    writer.key("w").f64(box.w);
    writer.key("h").f64(box.h);
    writer.end_object();
}

void write_notifications(json::Writer& writer, std::span<const PercentBox> boxes) {
    writer.begin_array();
    for (const PercentBox& box : boxes.first(std::min(boxes.size(), kMaxNotifications))) write_percent_box(writer, box);
    writer.end_array();
}

void write_record_window(json::Writer& writer, const RecordWindow& window) {
    writer.begin_object();
    writer.key("title").string(window.title);
    nullable_text(writer, "exe", window.exe);
    writer.key("pid").integer(window.pid);
    writer.key("frame");
    write_px_rect(writer, window.frame);
    writer.key("elevation").string(word(window.elevation));
    writer.key("remoteSession").boolean(window.remote_session);
    nullable_text(writer, "appName", window.app_name);
    left_out_text(writer, "hostedApp", window.hosted_app);
    left_out_text(writer, "hostedExe", window.hosted_exe, kMaxHostedExeUnits);
    left_out_text(writer, "ownerTitle", window.owner_title);
    writer.key("shell").boolean(window.shell);
    writer.end_object();
}

void write_record_capture(json::Writer& writer, const RecordCapture& capture) {
    writer.begin_object();
    writer.key("mode").string(word(capture.mode));
    writer.key("rect");
    write_px_rect(writer, capture.rect);
    writer.key("monitor");
    write_px_rect(writer, capture.monitor);
    writer.key("scale").f32(capture.scale);
    writer.key("width").integer(capture.width);
    writer.key("height").integer(capture.height);
    nullable_text(writer, "image", capture.image);
    if (!capture.notifications.empty()) {
        writer.key("notifications");
        write_notifications(writer, capture.notifications);
    }
    writer.end_object();
}

void write_element_info(json::Writer& writer, const ElementInfo& element) {
    writer.begin_object();
    writer.key("controlType").string(element.control_type);
    writer.key("localizedControlType").string(element.localized_control_type);
    writer.key("name").string(element.name);
    writer.key("automationId").string(element.automation_id);
    writer.key("helpText").string(element.help_text);
    writer.key("ariaRole").string(element.aria_role);
    writer.key("ariaProperties").string(element.aria_properties);
    writer.key("className").string(element.class_name);
    writer.key("frameworkId").string(element.framework_id);
    writer.key("isPassword").boolean(element.is_password);
    nullable_text(writer, "labeledBy", element.labeled_by);
    nullable(writer, "bounds", element.bounds, write_px_rect);
    writer.key("ancestors").begin_array();
    for (const AncestorInfo& ancestor : element.ancestors) write_ancestor(writer, ancestor);
    writer.end_array();
    writer.key("sensitive").boolean(element.sensitive);
    left_out_text(writer, "filterHeader", element.filter_header, kMaxFilterHeaderUnits);
    left_out_text(writer, "documentClass", element.document_class, kMaxDocumentClassUnits);
    writer.end_object();
}

void write_uia_lookup_record(json::Writer& writer, const UiaLookupRecord& lookup) {
    writer.begin_object();
    writer.key("status").string(word(lookup.status));
    writer.key("ms").f64(lookup.ms);
    writer.key("retried").boolean(lookup.retried);
    nullable_text(writer, "error", lookup.error);
    only_true(writer, "preRead", lookup.pre_read);
    writer.end_object();
}

void write_page_target(json::Writer& writer, const PageTarget& page) {
    writer.begin_object();
    writer.key("target").begin_object();
    left_out_text(writer, "tagName", page.tag_name, kMaxPageTargetUnits);
    left_out_text(writer, "elementType", page.element_type, kMaxPageTargetUnits);
    left_out_text(writer, "ariaLabel", page.aria_label, kMaxPageTargetUnits);
    left_out_text(writer, "innerText", page.inner_text, kMaxPageTargetUnits);
    left_out_text(writer, "placeholder", page.placeholder, kMaxPageTargetUnits);
    left_out_text(writer, "name", page.name, kMaxPageTargetUnits);
    left_out_text(writer, "labelText", page.label_text, kMaxPageTargetUnits);
    left_out_text(writer, "alt", page.alt, kMaxPageTargetUnits);
    left_out_text(writer, "role", page.role, kMaxPageTargetUnits);
    left_out_text(writer, "value", page.value, kMaxPageTargetUnits);
    writer.end_object();
    writer.end_object();
}

void write_menu_item_box(json::Writer& writer, const MenuItemBox& item) {
    writer.begin_object();
    writer.key("name");
    text(writer, item.name, kMaxMenuItemNameUnits);
    nullable(writer, "box", item.box, write_percent_box);
    writer.end_object();
}

}  // namespace pavix::capture
