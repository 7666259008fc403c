#pragma once
// The simulated element tree: lookups, the two views, hit testing and
// property values. Every function here is called with the State's mutex held.

#include <functional>
#include <optional>
#include <vector>

#include "state.h"

namespace pavix::win32::sim::detail {

UiaNode* find_node(State& s, ElementId id);
// The root element of a top-level window, made on first use; none when
// `window` is no top-level window.
ElementId ensure_window_root(State& s, HWND window);
// The process an element belongs to (its own, or its window's).
DWORD node_pid(const State& s, const UiaNode& node);

// The raw view: every element. The control view looks through raw-only
// elements to their children.
std::vector<ElementId> raw_children(State& s, ElementId id);
ElementId raw_parent(State& s, ElementId id);
std::vector<ElementId> control_children(State& s, ElementId id);
ElementId control_parent(State& s, ElementId id);
// The element after `id` among its parent's children in the view; none at the end.
ElementId next_sibling(State& s, ElementId id, bool control_view);
// The topmost visible top-level window's deepest element containing the
// point; the root when no window is there.
ElementId hit_test(State& s, POINT point);
// Whether `id` lies within `scope` of `base` in the raw view.
bool in_scope(State& s, ElementId base, TreeScope scope, ElementId id);

// A property's value now: the element's override, else its member; VT_EMPTY
// for a property it does not have. `make_element` turns an element id into
// an object (for LabeledBy).
ComResult<VARIANT> read_property(State& s, const UiaNode& node, PROPERTYID property,
                                 const std::function<ComPtr<IUIAutomationElement>(ElementId)>& make_element);

bool same_value(const VARIANT& a, const VARIANT& b);

}  // namespace pavix::win32::sim::detail
