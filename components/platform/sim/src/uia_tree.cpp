// The simulated element tree.

#include "uia_tree.h"

#include <algorithm>

namespace pavix::win32::sim::detail {

namespace {

bool shown(const Window& w) {
    const bool click_through = (w.ex_style & WS_EX_LAYERED) && (w.ex_style & WS_EX_TRANSPARENT);
    return (w.style & WS_VISIBLE) && !(w.style & WS_MINIMIZE) && !w.cloaked && !click_through;
}

RECT node_bounds(const State& s, const UiaNode& node) {
    if (node.window_root)
        if (const Window* w = s.window(node.window)) return w->rect;
    return node.desc.bounds;
}

VARIANT bstr_of(std::string_view utf8) { return VARIANT::bstr(wide(utf8)); }

// The root's children: the shown top-level windows, topmost first.
std::vector<ElementId> window_roots(State& s) {
    std::vector<ElementId> out;
    for (HWND top : std::vector<HWND>(s.top_level)) {
        const Window* w = s.window(top);
        if (w && (w->style & WS_VISIBLE) && !w->cloaked) out.push_back(ensure_window_root(s, top));
    }
    return out;
}

}  // namespace

RegisteredProperties& registered_properties() {
    static auto* registered = new RegisteredProperties;  // lives as long as the process
    return *registered;
}

UiaNode* find_node(State& s, ElementId id) {
    auto it = s.uia.nodes.find(id.value);
    return it == s.uia.nodes.end() ? nullptr : &it->second;
}

ElementId ensure_window_root(State& s, HWND window) {
    const Window* w = s.window(window);
    if (!w || w->parent || window == s.desktop_window) return {};
    if (auto it = s.uia.window_roots.find(window); it != s.uia.window_roots.end()) return it->second;
    const ElementId id{s.uia.next_element++};
    UiaNode node;
    node.id = id;
    node.parent = kRootElement;
    node.window = window;
    node.window_root = true;
    node.desc.control_type = UIA_WindowControlTypeId;
    node.desc.localized_control_type = "window";
    node.desc.framework_id = "Win32";
    s.uia.nodes.emplace(id.value, std::move(node));
    s.uia.window_roots.emplace(window, id);
    return id;
}

void uia_window_closed(State& s, HWND window) {
    const auto it = s.uia.window_roots.find(window);
    if (it == s.uia.window_roots.end()) return;
    s.uia.window_roots.erase(it);
    std::erase_if(s.uia.nodes, [&](const auto& entry) { return entry.second.window == window; });
    if (!find_node(s, s.uia.focused)) s.uia.focused = {};
}

DWORD node_pid(const State& s, const UiaNode& node) {
    if (node.desc.pid && !node.window_root) return node.desc.pid;
    const Window* w = s.window(node.window);
    return w ? w->pid : 0;
}

std::vector<ElementId> raw_children(State& s, ElementId id) {
    if (id == kRootElement) return window_roots(s);
    const UiaNode* n = find_node(s, id);
    return n ? n->children : std::vector<ElementId>{};
}

ElementId raw_parent(State& s, ElementId id) {
    const UiaNode* n = find_node(s, id);
    return n ? n->parent : ElementId{};
}

std::vector<ElementId> control_children(State& s, ElementId id) {
    std::vector<ElementId> out;
    for (ElementId child : raw_children(s, id)) {
        const UiaNode* c = find_node(s, child);
        if (!c) continue;
        if (!c->desc.raw_only) {
            out.push_back(child);
        } else {
            const auto below = control_children(s, child);
            out.insert(out.end(), below.begin(), below.end());
        }
    }
    return out;
}

ElementId control_parent(State& s, ElementId id) {
    ElementId parent = raw_parent(s, id);
    while (parent && parent != kRootElement) {
        const UiaNode* p = find_node(s, parent);
        if (!p || !p->desc.raw_only) break;
        parent = p->parent;
    }
    return parent;
}

ElementId next_sibling(State& s, ElementId id, bool control_view) {
    const ElementId parent = control_view ? control_parent(s, id) : raw_parent(s, id);
    if (!parent) return {};
    const auto siblings = control_view ? control_children(s, parent) : raw_children(s, parent);
    const auto at = std::find(siblings.begin(), siblings.end(), id);
    if (at == siblings.end() || at + 1 == siblings.end()) return {};
    return *(at + 1);
}

ElementId hit_test(State& s, POINT point) {
    for (HWND top : std::vector<HWND>(s.top_level)) {
        const Window* w = s.window(top);
        if (!w || !shown(*w) || !contains(w->rect, point)) continue;
        ElementId current = ensure_window_root(s, top);
        for (bool descended = true; descended;) {
            descended = false;
            const UiaNode* n = find_node(s, current);
            if (!n) break;
            for (auto child = n->children.rbegin(); child != n->children.rend(); ++child) {
                const UiaNode* c = find_node(s, *child);
                if (c && contains(node_bounds(s, *c), point)) {
                    current = *child;
                    descended = true;
                    break;
                }
            }
        }
        return current;
    }
    return kRootElement;
}

bool in_scope(State& s, ElementId base, TreeScope scope, ElementId id) {
    if (id == base) return (scope & TreeScope_Element) != 0;
    int depth = 0;
    for (ElementId up = raw_parent(s, id); up; up = raw_parent(s, up)) {
        ++depth;
        if (up == base)
            return depth == 1 ? (scope & (TreeScope_Children | TreeScope_Descendants)) != 0
                              : (scope & TreeScope_Descendants) != 0;
    }
    return false;
}

ComResult<VARIANT> read_property(State& s, const UiaNode& node, PROPERTYID property,
                                 const std::function<ComPtr<IUIAutomationElement>(ElementId)>& make_element) {
    const ElementDesc& d = node.desc;
    if (std::find(d.unreadable.begin(), d.unreadable.end(), property) != d.unreadable.end())
        return std::unexpected(com_error(E_FAIL));
    if (auto it = d.properties.find(property); it != d.properties.end()) return it->second;
    const Window* w = node.window_root ? s.window(node.window) : nullptr;
    switch (property) {
        case UIA_BoundingRectanglePropertyId: {
            const RECT r = node_bounds(s, node);
            return VARIANT::doubles(
                {double(r.left), double(r.top), double(r.right) - r.left, double(r.bottom) - r.top});
        }
        case UIA_ProcessIdPropertyId:
            return VARIANT::i4(static_cast<LONG>(node_pid(s, node)));
        case UIA_ControlTypePropertyId:
            return VARIANT::i4(d.control_type);
        case UIA_LocalizedControlTypePropertyId:
            return bstr_of(d.localized_control_type);
        case UIA_NamePropertyId:
            return w && d.name.empty() ? VARIANT::bstr(w->title) : bstr_of(d.name);
        case UIA_HasKeyboardFocusPropertyId:
            return VARIANT::boolean(s.uia.focused == node.id);
        case UIA_AutomationIdPropertyId:
            return bstr_of(d.automation_id);
        case UIA_ClassNamePropertyId:
            return w && d.class_name.empty() ? VARIANT::bstr(w->class_name) : bstr_of(d.class_name);
        case UIA_HelpTextPropertyId:
            return bstr_of(d.help_text);
        case UIA_LabeledByPropertyId:
            if (d.labeled_by && find_node(s, d.labeled_by)) return VARIANT::unknown(make_element(d.labeled_by));
            return VARIANT{};
        case UIA_IsPasswordPropertyId:
            return VARIANT::boolean(d.is_password);
        case UIA_NativeWindowHandlePropertyId:
            return VARIANT::i4(static_cast<LONG>(node.window_root ? node.window.value : d.native_window.value));
        case UIA_FrameworkIdPropertyId:
            return bstr_of(d.framework_id);
        case UIA_IsTextPatternAvailablePropertyId:
            return VARIANT::boolean(d.text.has_value());
        case UIA_AriaRolePropertyId:
            return bstr_of(d.aria_role);
        case UIA_AriaPropertiesPropertyId:
            return bstr_of(d.aria_properties);
        default:
            break;
    }
    auto& registered = registered_properties();
    std::scoped_lock lock(registered.mutex);
    for (const auto& [name, id] : registered.ids)
        if (id == property)
            if (auto it = d.custom_properties.find(narrow(name)); it != d.custom_properties.end()) return it->second;
    return VARIANT{};
}

bool same_value(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    switch (a.vt) {
        case VT_I4:
            return a.lVal == b.lVal;
        case VT_R8:
            return a.dblVal == b.dblVal;
        case VT_BSTR:
            return a.bstrVal == b.bstrVal;
        case VT_BOOL:
            return (a.boolVal != 0) == (b.boolVal != 0);
        case VT_UNKNOWN:
            return a.punkVal == b.punkVal;
        default:
            return a == b;
    }
}

}  // namespace pavix::win32::sim::detail
