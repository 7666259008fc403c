#pragma once
// The nested records that capture records carry: the window of a fact, what
// its screenshot covers, the UI Automation element, the element lookup, the
// page element of a browser click and the open menu. record_writer.h writes
// them as JSON; the member comments give each JSON key where it differs from
// the C++ name only by case.
//
// Limits that the page checks when it reads a record (UTF-16 code units, as
// the page measures text) are given as constants; the writers keep them by
// cutting texts and dropping list entries, so one long value from outside
// never costs the whole step.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pavix/capture-win32/window.h"

namespace pavix::capture {

// A rectangle in screen pixels (the capture layer's own type); a display left
// of or above the primary one has negative coordinates.
using PxRect = capture_win32::PxRect;

// A point in percent of the captured image, already rounded to three
// decimals by whoever made it.
struct PercentPoint {
    double x = 0;
    double y = 0;
    bool operator==(const PercentPoint&) const = default;
};

// A box in percent of the captured image: left and top edge, width and height.
struct PercentBox {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const PercentBox&) const = default;
};

// Token elevation of a window's process: "notElevated", "elevated", "unknown".
enum class Elevation { not_elevated, elevated, unknown };

inline constexpr std::size_t kMaxHostedExeUnits = 260;

struct RecordWindow {
    std::string title;
    std::optional<std::string> exe;  // null when absent
    std::uint32_t pid = 0;
    PxRect frame;
    Elevation elevation = Elevation::unknown;
    bool remote_session = false;
    std::optional<std::string> app_name;     // null when absent
    std::optional<std::string> hosted_app;   // left out when absent
    std::optional<std::string> hosted_exe;   // left out when absent
    std::optional<std::string> owner_title;  // left out when absent
    bool shell = false;
    bool operator==(const RecordWindow&) const = default;
};

inline constexpr std::size_t kMaxNotifications = 50;

struct RecordCapture {
    enum class Mode { window, monitor };

    Mode mode = Mode::window;
    PxRect rect;
    PxRect monitor;
    float scale = 1.0f;  // null when not finite
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::string> image;       // the stored file's name; null until stored
    std::vector<PercentBox> notifications;  // left out when empty
    bool operator==(const RecordCapture&) const = default;
};

struct AncestorInfo {
    std::string control_type;
    std::string name;
    bool operator==(const AncestorInfo&) const = default;
};

inline constexpr std::size_t kMaxFilterHeaderUnits = 2000;
inline constexpr std::size_t kMaxDocumentClassUnits = 256;

// The UI Automation description of an element.
struct ElementInfo {
    std::string control_type;
    std::string localized_control_type;
    std::string name;
    std::string automation_id;
    std::string help_text;
    std::string aria_role;
    std::string aria_properties;
    std::string class_name;
    std::string framework_id;
    bool is_password = false;
    std::optional<std::string> labeled_by;  // null when absent
    std::optional<PxRect> bounds;           // null when absent
    std::vector<AncestorInfo> ancestors;    // an empty array when empty
    bool sensitive = false;
    std::optional<std::string> filter_header;   // left out when absent
    std::optional<std::string> document_class;  // left out when absent
    bool operator==(const ElementInfo&) const = default;
};

// How the element lookup of a click ended (member "uia" of a click).
struct UiaLookupRecord {
    enum class Status { ok, timeout, error, skipped };

    Status status = Status::skipped;
    double ms = 0;
    bool retried = false;
    std::optional<std::string> error;  // null when absent
    bool pre_read = false;             // written only when true
    bool operator==(const UiaLookupRecord&) const = default;
};

inline constexpr std::size_t kMaxPageTargetUnits = 2000;

// The element of a web page that a browser click hit, as the browser link
// reported it. Written as {"target": {...present members...}}.
struct PageTarget {
    std::optional<std::string> tag_name;
    std::optional<std::string> element_type;
    std::optional<std::string> aria_label;
    std::optional<std::string> inner_text;
    std::optional<std::string> placeholder;
    std::optional<std::string> name;
    std::optional<std::string> label_text;
    std::optional<std::string> alt;
    std::optional<std::string> role;
    std::optional<std::string> value;
    bool operator==(const PageTarget&) const = default;
};

inline constexpr std::size_t kMaxMenuItems = 64;
inline constexpr std::size_t kMaxMenuItemNameUnits = 400;

// One entry of the menu that was open at a click.
struct MenuItemBox {
    std::string name;
    std::optional<PercentBox> box;  // null when absent
    bool operator==(const MenuItemBox&) const = default;
};

// Why the value of a field was not recorded: "password", "sensitive",
// "setting-off", "program", "unreadable".
enum class WithheldReason { password, sensitive, setting_off, program, unreadable };

}  // namespace pavix::capture
