#include "pavix/capture/record_writer.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "record/member_rules.h"

namespace pavix::capture {

using namespace record_json;

namespace {

std::string_view word(ClickRecord::Button button) {
    switch (button) {
        case ClickRecord::Button::left:
            return "left";
        case ClickRecord::Button::right:
            return "right";
        case ClickRecord::Button::middle:
            return "middle";
    }
    return "left";
}

std::string_view word(ClickRecord::TitleBarButton button) {
    switch (button) {
        case ClickRecord::TitleBarButton::close:
            return "close";
        case ClickRecord::TitleBarButton::minimise:
            return "minimise";
        case ClickRecord::TitleBarButton::maximise:
            return "maximise";
        case ClickRecord::TitleBarButton::restore:
            return "restore";
    }
    return "close";
}

std::string_view word(ManualRecord::Purpose purpose) {
    return purpose == ManualRecord::Purpose::shortcut ? "shortcut" : "captureNow";
}

std::string_view word(DragRecord::Fill fill) { return fill == DragRecord::Fill::double_click ? "double" : "drag"; }

std::string_view word(TypingRecord::Form form) {
    switch (form) {
        case TypingRecord::Form::text:
            return "text";
        case TypingRecord::Form::code:
            return "code";
        case TypingRecord::Form::formula:
            return "formula";
        case TypingRecord::Form::go_to:
            return "goTo";
    }
    return "text";
}

std::string_view word(WithheldReason reason) {
    switch (reason) {
        case WithheldReason::password:
            return "password";
        case WithheldReason::sensitive:
            return "sensitive";
        case WithheldReason::setting_off:
            return "setting-off";
        case WithheldReason::program:
            return "program";
        case WithheldReason::unreadable:
            return "unreadable";
    }
    return "unreadable";
}

void write_word(json::Writer& writer, std::string_view key, std::string_view word) { writer.key(key).string(word); }

void write_window(json::Writer& writer, const RecordWindow& window) {
    writer.key("window");
    write_record_window(writer, window);
}

void write_capture(json::Writer& writer, const RecordCapture& capture) {
    writer.key("capture");
    write_record_capture(writer, capture);
}

void write_members(json::Writer& w, const ClickRecord& r) {
    w.key("id").integer(r.id);
    w.key("tickMs").integer(r.tick_ms);
    write_word(w, "button", word(r.button));
    w.key("injected").boolean(r.injected);
    w.key("x").integer(r.x);
    w.key("y").integer(r.y);
    write_window(w, r.window);
    write_capture(w, r.capture);
    nullable(w, "clickPct", r.click_pct, write_percent_point);
    nullable(w, "element", r.element, write_element_info);
    nullable(w, "elementPct", r.element_pct, write_percent_box);
    w.key("uia");
    write_uia_lookup_record(w, r.uia);
    w.key("screenshotMs").f64(r.screenshot_ms);
    w.key("queueDelayMs").integer(r.queue_delay_ms);
    left_out(w, "page", r.page, write_page_target);
    left_out(w, "titleBarButton", r.title_bar_button,
             [](json::Writer& out, ClickRecord::TitleBarButton b) { out.string(word(b)); });
    only_true(w, "filterButton", r.filter_button);
    w.key("windowGone").boolean(r.window_gone);
    if (!r.menu_items.empty()) {
        w.key("menuItems").begin_array();
        const std::size_t kept = std::min(r.menu_items.size(), kMaxMenuItems);
        for (std::size_t i = 0; i < kept; ++i) write_menu_item_box(w, r.menu_items[i]);
        w.end_array();
    }
    only_true(w, "menuShowing", r.menu_showing);
}

void write_members(json::Writer& w, const ManualRecord& r) {
    w.key("id").integer(r.id);
    w.key("tickMs").integer(r.tick_ms);
    write_word(w, "purpose", word(r.purpose));
    w.key("actionText").string(r.action_text);
    write_window(w, r.window);
    write_capture(w, r.capture);
    nullable(w, "clickPct", r.click_pct, write_percent_point);
}

void write_members(json::Writer& w, const AppSwitchRecord& r) {
    w.key("id").integer(r.id);
    w.key("tickMs").integer(r.tick_ms);
    write_window(w, r.window);
    left_out(w, "capture", r.capture, write_record_capture);
    w.key("unprompted").boolean(r.unprompted);
}

void write_members(json::Writer& w, const NavigationRecord& r) {
    w.key("tickMs").integer(r.tick_ms);
    w.key("origin").string(r.origin);
    write_window(w, r.window);
    left_out(w, "id", r.id, [](json::Writer& out, std::uint64_t id) { out.integer(id); });
    left_out(w, "capture", r.capture, write_record_capture);
}

void write_members(json::Writer& w, const DoubleClickRecord& r) {
    w.key("of").integer(r.of);
    w.key("tickMs").integer(r.tick_ms);
}

void write_members(json::Writer& w, const InputRecord& r) {
    w.key("tickMs").integer(r.tick_ms);
    w.key("element");
    write_element_info(w, r.element);
    nullable_text(w, "value", r.value);
    nullable(w, "withheld", r.withheld, [](json::Writer& out, WithheldReason reason) { out.string(word(reason)); });
    left_out(w, "id", r.id, [](json::Writer& out, std::uint64_t id) { out.integer(id); });
    left_out(w, "window", r.window, write_record_window);
    left_out(w, "capture", r.capture, write_record_capture);
    left_out(w, "elementPct", r.element_pct, write_percent_box);
}

void write_members(json::Writer& w, const DragRecord& r) {
    w.key("id").integer(r.id);
    w.key("of").integer(r.of);
    w.key("tickMs").integer(r.tick_ms);
    w.key("from");
    text(w, r.from, kMaxDragCellUnits);
    nullable_text(w, "to", r.to, kMaxDragCellUnits);
    left_out(w, "fill", r.fill, [](json::Writer& out, DragRecord::Fill fill) { out.string(word(fill)); });
    write_window(w, r.window);
    nullable(w, "capture", r.capture, write_record_capture);
    nullable(w, "selectionPct", r.selection_pct, write_percent_box);
    left_out(w, "handlePct", r.handle_pct, write_percent_point);
}

void write_members(json::Writer& w, const DrawRecord& r) {
    w.key("id").integer(r.id);
    w.key("of").integer(r.of);
    w.key("tickMs").integer(r.tick_ms);
    w.key("element");
    write_element_info(w, r.element);
    write_window(w, r.window);
    nullable(w, "capture", r.capture, write_record_capture);
    nullable(w, "fromPct", r.from_pct, write_percent_point);
}

void write_members(json::Writer& w, const CommandRecord& r) {
    w.key("id").integer(r.id);
    w.key("tickMs").integer(r.tick_ms);
    write_window(w, r.window);
    nullable(w, "capture", r.capture, write_record_capture);
    w.key("terminal").string(r.terminal);
    w.key("language").string(r.language);
    w.key("command").string(r.command);
    nullable_text(w, "output", r.output);
    w.key("outputShortened").boolean(r.output_shortened);
    w.key("checkScreenshot").boolean(r.check_screenshot);
}

void write_members(json::Writer& w, const TypingRecord& r) {
    w.key("id").integer(r.id);
    w.key("tickMs").integer(r.tick_ms);
    write_window(w, r.window);
    nullable(w, "capture", r.capture, write_record_capture);
    nullable(w, "element", r.element, write_element_info);
    w.key("text").string(r.text);
    write_word(w, "form", word(r.form));
    w.key("language").string(r.language);
    nullable_text(w, "cell", r.cell);
    w.key("approximate").boolean(r.approximate);
    w.key("checkScreenshot").boolean(r.check_screenshot);
}

void write_members(json::Writer& w, const KeysRecord& r) {
    w.key("id").integer(r.id);
    w.key("tickMs").integer(r.tick_ms);
    write_window(w, r.window);
    nullable(w, "capture", r.capture, write_record_capture);
    w.key("ctrl").boolean(r.ctrl);
    w.key("alt").boolean(r.alt);
    w.key("shift").boolean(r.shift);
    w.key("win").boolean(r.win);
    w.key("vkey").integer(r.vkey);
    nullable_text(w, "key", r.key);
}

void write_members(json::Writer& w, const MissedRecord& r) {
    w.key("count").integer(r.count);
    w.key("afterId").integer(r.after_id);
}

void write_members(json::Writer& w, const TouchRecord& r) {
    w.key("count").integer(r.count);
    w.key("tickMs").integer(r.tick_ms);
}

void write_members(json::Writer& w, const StateRecord& r) {
    w.key("state").string(r.state);
    w.key("reason").string(r.reason);
    w.key("tickMs").integer(r.tick_ms);
}

void write_record(json::Writer& writer, const CaptureRecord& record) {
    writer.begin_object();
    writer.key("kind").string(record.kind());
    std::visit([&](const auto& kind) { write_members(writer, kind); }, record.value);
    writer.end_object();
}

std::string envelope_text(const FactEnvelope& envelope, json::Layout layout) {
    std::string out;
    json::Writer writer(out, layout);
    writer.begin_object();
    writer.key("sessionId").string(envelope.session_id);
    writer.key("recordedAt").integer(envelope.recorded_at);
    writer.key("sequence").integer(envelope.sequence);
    writer.key("record");
    write_record(writer, envelope.record);
    writer.end_object();
    return out;
}

}  // namespace

std::string_view CaptureRecord::kind() const noexcept {
    // In the order of the variant's alternatives.
    static constexpr std::string_view kKinds[] = {"click", "manual", "appSwitch", "navigation", "double",
                                                  "input", "drag",   "draw",      "command",    "typing",
                                                  "keys",  "missed", "touch",     "state"};
    static_assert(std::size(kKinds) == std::variant_size_v<Value>);
    return kKinds[value.index()];
}

std::optional<std::uint32_t> CaptureRecord::tick() const noexcept {
    return std::visit(
        [](const auto& r) -> std::optional<std::uint32_t> {
            if constexpr (requires { r.tick_ms; })
                return r.tick_ms;
            else
                return std::nullopt;
        },
        value);
}

void serialize_fact_for_journal(const CaptureRecord& record, json::Writer& pretty) {
    assert(pretty.layout() == json::Layout::pretty);
    write_record(pretty, record);
}

void serialize_fact_for_event(const CaptureRecord& record, json::Writer& compact) {
    assert(compact.layout() == json::Layout::compact);
    write_record(compact, record);
}

std::string journal_entry_text(const FactEnvelope& envelope) { return envelope_text(envelope, json::Layout::pretty); }

std::string fact_event_text(const FactEnvelope& envelope) { return envelope_text(envelope, json::Layout::compact); }

}  // namespace pavix::capture
