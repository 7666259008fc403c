#pragma once
// Capture records: the facts of a recording, one kind per thing that can
// happen. Each is journalled in the session's "events" folder inside a
// FactEnvelope and sent to the page as "recorder:fact"; record_writer.h
// writes both forms. Members are listed in the order in which they are
// written; the comment on an optional member says whether its absence is
// written as null or leaves the member out.
//
// Ticks (tick_ms) are the 32-bit millisecond counter of the system and wrap.
// Ids are u64: click ids come from the input layer, and other records refer
// to them through `of` and `after_id`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pavix/capture/record_members.h"

namespace pavix::capture {

struct ClickRecord {
    enum class Button { left, right, middle };
    enum class TitleBarButton { close, minimise, maximise, restore };

    std::uint64_t id = 0;
    std::uint32_t tick_ms = 0;
    Button button = Button::left;
    bool injected = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    RecordWindow window;
    RecordCapture capture;
    std::optional<PercentPoint> click_pct;  // null
    std::optional<ElementInfo> element;     // null
    std::optional<PercentBox> element_pct;  // null
    UiaLookupRecord uia;
    double screenshot_ms = 0;  // null when not finite
    std::uint32_t queue_delay_ms = 0;
    std::optional<PageTarget> page;                  // left out
    std::optional<TitleBarButton> title_bar_button;  // left out
    bool filter_button = false;                      // written only when true
    bool window_gone = false;                        // always written
    std::vector<MenuItemBox> menu_items;             // left out when empty
    bool menu_showing = false;                       // written only when true
    bool operator==(const ClickRecord&) const = default;
};

// A capture taken on demand.
struct ManualRecord {
    enum class Purpose { capture_now, shortcut };  // "captureNow", "shortcut"

    std::uint64_t id = 0;
    std::uint32_t tick_ms = 0;
    Purpose purpose = Purpose::capture_now;
    std::string action_text;
    RecordWindow window;
    RecordCapture capture;
    std::optional<PercentPoint> click_pct;  // null
    bool operator==(const ManualRecord&) const = default;
};

struct AppSwitchRecord {
    std::uint64_t id = 0;
    std::uint32_t tick_ms = 0;
    RecordWindow window;
    std::optional<RecordCapture> capture;  // left out
    bool unprompted = false;
    bool operator==(const AppSwitchRecord&) const = default;
};

struct NavigationRecord {
    std::uint32_t tick_ms = 0;
    std::string origin;
    RecordWindow window;
    std::optional<std::uint64_t> id;       // left out
    std::optional<RecordCapture> capture;  // left out
    bool operator==(const NavigationRecord&) const = default;
};

// The click with id `of` was a double click. Kind word "double".
struct DoubleClickRecord {
    std::uint64_t of = 0;
    std::uint32_t tick_ms = 0;
    bool operator==(const DoubleClickRecord&) const = default;
};

// A field's value changed between focus in and focus out.
struct InputRecord {
    std::uint32_t tick_ms = 0;
    ElementInfo element;
    std::optional<std::string> value;        // null
    std::optional<WithheldReason> withheld;  // null
    std::optional<std::uint64_t> id;         // left out
    std::optional<RecordWindow> window;      // left out
    std::optional<RecordCapture> capture;    // left out
    std::optional<PercentBox> element_pct;   // left out
    bool operator==(const InputRecord&) const = default;
};

inline constexpr std::size_t kMaxDragCellUnits = 40;

// A selection or fill drag in a spreadsheet.
struct DragRecord {
    enum class Fill { drag, double_click };  // "drag", "double"

    std::uint64_t id = 0;
    std::uint64_t of = 0;
    std::uint32_t tick_ms = 0;
    std::string from;
    std::optional<std::string> to;  // null
    std::optional<Fill> fill;       // left out
    RecordWindow window;
    std::optional<RecordCapture> capture;     // null
    std::optional<PercentBox> selection_pct;  // null
    std::optional<PercentPoint> handle_pct;   // left out
    bool operator==(const DragRecord&) const = default;
};

// A drawing stroke on an element, tied to the click with id `of`.
struct DrawRecord {
    std::uint64_t id = 0;
    std::uint64_t of = 0;
    std::uint32_t tick_ms = 0;
    ElementInfo element;
    RecordWindow window;
    std::optional<RecordCapture> capture;  // null
    std::optional<PercentPoint> from_pct;  // null
    bool operator==(const DrawRecord&) const = default;
};

// A command typed into a terminal, with its output.
struct CommandRecord {
    std::uint64_t id = 0;
    std::uint32_t tick_ms = 0;
    RecordWindow window;
    std::optional<RecordCapture> capture;  // null
    std::string terminal;
    std::string language;
    std::string command;
    std::optional<std::string> output;  // null
    bool output_shortened = false;
    bool check_screenshot = false;
    bool operator==(const CommandRecord&) const = default;
};

struct TypingRecord {
    enum class Form { text, code, formula, go_to };  // "text", "code", "formula", "goTo"

    std::uint64_t id = 0;
    std::uint32_t tick_ms = 0;
    RecordWindow window;
    std::optional<RecordCapture> capture;  // null
    std::optional<ElementInfo> element;    // null
    std::string text;
    Form form = Form::text;
    std::string language;
    std::optional<std::string> cell;  // null
    bool approximate = false;
    bool check_screenshot = false;
    bool operator==(const TypingRecord&) const = default;
};

// A keyboard shortcut.
struct KeysRecord {
    std::uint64_t id = 0;
    std::uint32_t tick_ms = 0;
    RecordWindow window;
    std::optional<RecordCapture> capture;  // null
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool win = false;
    std::uint16_t vkey = 0;          // the Windows virtual-key code
    std::optional<std::string> key;  // null
    bool operator==(const KeysRecord&) const = default;
};

// `count` clicks or facts were lost after the record with id `after_id`.
struct MissedRecord {
    std::uint64_t count = 0;
    std::uint64_t after_id = 0;
    bool operator==(const MissedRecord&) const = default;
};

// `count` touch taps were not recorded.
struct TouchRecord {
    std::uint64_t count = 0;
    std::uint32_t tick_ms = 0;
    bool operator==(const TouchRecord&) const = default;
};

// A change of the recording's state: a state word ("recording", "paused",
// "recovered", "elevatedWindow", ...) set by whoever records it, and a reason.
struct StateRecord {
    std::string state;
    std::string reason;
    std::uint32_t tick_ms = 0;
    bool operator==(const StateRecord&) const = default;
};

// One fact of a recording. The alternatives stand in the order of the kinds.
struct CaptureRecord {
    using Value = std::variant<ClickRecord, ManualRecord, AppSwitchRecord, NavigationRecord, DoubleClickRecord,
                               InputRecord, DragRecord, DrawRecord, CommandRecord, TypingRecord, KeysRecord,
                               MissedRecord, TouchRecord, StateRecord>;

    template <class T>
    requires std::is_constructible_v<Value, T&&> CaptureRecord(T&& value)
        : value(std::forward<T>(value)) {}  // NOLINT: a variant converts implicitly too

    // "click", "manual", "appSwitch", "navigation", "double", "input", "drag",
    // "draw", "command", "typing", "keys", "missed", "touch" or "state".
    [[nodiscard]] std::string_view kind() const noexcept;
    // The record's tick_ms; nothing for the kinds without one ("missed").
    [[nodiscard]] std::optional<std::uint32_t> tick() const noexcept;

    template <class T>
    [[nodiscard]] bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    [[nodiscard]] const T* get_if() const noexcept {
        return std::get_if<T>(&value);
    }
    template <class T>
    [[nodiscard]] T* get_if() noexcept {
        return std::get_if<T>(&value);
    }
    bool operator==(const CaptureRecord&) const = default;

    Value value;
};

// One journalled fact.
struct FactEnvelope {
    std::string session_id;
    std::uint64_t recorded_at = 0;  // ms since 1970-01-01 UTC
    std::uint64_t sequence = 0;     // from 1 in each recording
    CaptureRecord record;
    bool operator==(const FactEnvelope&) const = default;
};

}  // namespace pavix::capture
