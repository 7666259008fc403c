#pragma once
// Element reading: a screen point becomes an ElementInfo (the control under
// it, its nearest ancestors, whether it may show a secret and, for a
// spreadsheet cell with a filter button, its header), and the small readers
// that every UI Automation reader shares.
//
// Everything runs on the calling thread, in the multithreaded apartment,
// with the client and the element cache request (client.h) of that thread.
// Nothing keeps state between calls except the process-wide id of the
// filter-button property, registered once. Waits use the input clock.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pavix/capture/record_members.h"
#include "pavix/platform/win32/uia.h"

namespace pavix::capture {

inline constexpr std::size_t kMaxAncestors = 4;
inline constexpr std::size_t kMaxFilterHeaderChars = 2000;

// The name of a control type id ("Button" ... "AppBar"); empty for others.
using win32::control_type_name;

// A VARIANT as a boolean by the usual VARIANT rules: a boolean as it is, a
// non-zero number is true, a text "true" or "false" (any case) or a number;
// nothing when it does not convert.
[[nodiscard]] std::optional<bool> variant_to_bool(const win32::VARIANT& value);

struct ElementRead {
    ElementInfo info;
    bool retried = false;  // the first hit was vague and the point was read again
};

// The element at a screen point (physical pixels). Only the first read can
// fail; its error text is the answer then.
[[nodiscard]] std::expected<ElementRead, std::string> read_element_at_point(
    win32::IUIAutomation& automation, const win32::IUIAutomationCacheRequest& cache, std::int32_t x, std::int32_t y);

struct ElementAtPoint {
    win32::ComPtr<win32::IUIAutomationElement> element;
    ElementInfo info;
};

// The element under the point with its properties in one call, falling
// back to ElementFromPoint and BuildUpdatedCache.
[[nodiscard]] win32::ComResult<ElementAtPoint> element_from_point_cached(win32::IUIAutomation& automation,
                                                                         const win32::IUIAutomationCacheRequest& cache,
                                                                         std::int32_t x, std::int32_t y);

// The ElementInfo of an element's cached properties, without ancestors,
// filter header or document class. `extra_patterns` are further password
// words for the label test.
[[nodiscard]] ElementInfo read_cached_element(win32::IUIAutomationElement& element,
                                              std::span<const std::string> extra_patterns);

struct AncestorRead {
    std::vector<AncestorInfo> ancestors;  // nearest first, at most kMaxAncestors
    std::optional<std::string> document_class;
    bool password = false;  // a visited ancestor is a password field
};

[[nodiscard]] AncestorRead read_element_ancestors(win32::IUIAutomation& automation,
                                                  const win32::IUIAutomationCacheRequest& cache,
                                                  const win32::IUIAutomationElement& element);

// A Chromium hit that says little: a pane, a document, a nameless custom
// element, or one whose bounds miss the point.
[[nodiscard]] bool element_is_vague_at(const ElementInfo& info, std::int32_t x, std::int32_t y);

// The live value of the element's Value pattern; nothing without the pattern
// or when a call fails. An empty value is an empty text.
[[nodiscard]] std::optional<std::string> read_element_value(win32::IUIAutomationElement& element);

// A cached property as text; empty when it cannot be read or converted.
[[nodiscard]] std::string read_element_property_text(win32::IUIAutomationElement& element, win32::PROPERTYID property);

// Whether `window` is still the top-level window at the point (and still
// there at all).
[[nodiscard]] bool window_still_at_point(std::int32_t x, std::int32_t y, win32::HWND window);

[[nodiscard]] inline ElementInfo clone_element_info(const ElementInfo& info) { return info; }

// Tests only: forgets the registered id of the filter-button property, so
// that the next spreadsheet cell registers it again as a new process would.
void forget_filter_dropdown_property_for_testing();

}  // namespace pavix::capture
