// The small element readers: cached properties, ancestors, vague hits,
// values, and whether the clicked window is still there.

#include "pavix/capture/uia/elements.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "pavix/base/ascii.h"
#include "pavix/base/utf.h"
#include "pavix/capture-win32/window.h"
#include "pavix/capture/sensitive.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

std::string utf8(const std::u16string& text) { return base::utf16_to_utf8_lossy(text); }

std::string text_or_empty(const ComResult<std::u16string>& read) { return read ? utf8(*read) : std::string(); }

bool contains(const PxRect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

std::string trim_ascii_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// VarBoolFromStr: "true"/"false" in any case, else a number.
std::optional<bool> text_to_bool(const std::u16string& units) {
    const std::string text = trim_ascii_spaces(utf8(units));
    if (base::eq_ignore_ascii_case(text, "true")) return true;
    if (base::eq_ignore_ascii_case(text, "false")) return false;
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || std::isnan(number)) return std::nullopt;
    return number != 0;
}

}  // namespace

std::optional<bool> variant_to_bool(const VARIANT& value) {
    switch (value.vt) {
        case VT_EMPTY:
            return false;
        case VT_BOOL:
            return value.boolVal != 0;
        case VT_I4:
            return value.lVal != 0;
        case VT_R8:
            return value.dblVal != 0;
        case VT_BSTR:
            return text_to_bool(value.bstrVal);
        default:
            return std::nullopt;
    }
}

ElementInfo read_cached_element(IUIAutomationElement& element, std::span<const std::string> extra_patterns) {
    ElementInfo info;
    if (const auto type = element.get_CachedControlType()) info.control_type = control_type_name(*type);
    info.localized_control_type = text_or_empty(element.get_CachedLocalizedControlType());
    info.name = text_or_empty(element.get_CachedName());
    info.automation_id = text_or_empty(element.get_CachedAutomationId());
    info.help_text = text_or_empty(element.get_CachedHelpText());
    info.aria_role = read_element_property_text(element, UIA_AriaRolePropertyId);
    info.aria_properties = read_element_property_text(element, UIA_AriaPropertiesPropertyId);
    info.class_name = text_or_empty(element.get_CachedClassName());
    info.framework_id = text_or_empty(element.get_CachedFrameworkId());
    if (const auto password = element.GetCachedPropertyValue(UIA_IsPasswordPropertyId))
        info.is_password = variant_to_bool(*password).value_or(false);
    if (const auto label = element.get_CachedLabeledBy(); label && *label)
        if (const auto name = (*label)->get_CurrentName(); name && !name->empty()) info.labeled_by = utf8(*name);
    if (const auto r = element.get_CachedBoundingRectangle())
        info.bounds = PxRect{r->left, r->top, r->right, r->bottom};
    if (info.is_password) {
        info.sensitive = true;
    } else {
        const std::string labeled_by = info.labeled_by.value_or(std::string());
        const std::string_view labels[] = {info.name, info.automation_id, info.help_text, labeled_by};
        info.sensitive = label_means_password(labels, extra_patterns);
    }
    return info;
}

AncestorRead read_element_ancestors(IUIAutomation& automation, const IUIAutomationCacheRequest& cache,
                                    const IUIAutomationElement& element) {
    AncestorRead answer;
    const auto walker = automation.get_ControlViewWalker();
    const auto root = automation.GetRootElement();
    if (!walker || !*walker || !root || !*root) return answer;
    ComPtr<IUIAutomationElement> current;
    while (answer.ancestors.size() < kMaxAncestors) {
        auto parent = (*walker)->GetParentElementBuildCache(current ? *current : element, cache);
        if (!parent || !*parent) break;
        if (const auto is_root = automation.CompareElements(**parent, **root); is_root && *is_root) break;
        current = std::move(*parent);
        std::string type;
        if (const auto id = current->get_CachedControlType()) type = control_type_name(*id);
        if (const auto password = current->GetCachedPropertyValue(UIA_IsPasswordPropertyId))
            answer.password = answer.password || variant_to_bool(*password).value_or(false);
        if (type == "Window") break;
        if (type == "Document") {
            if (std::string name = text_or_empty(current->get_CachedClassName()); !name.empty())
                answer.document_class = std::move(name);
            break;
        }
        answer.ancestors.push_back({std::move(type), text_or_empty(current->get_CachedName())});
    }
    return answer;
}

bool element_is_vague_at(const ElementInfo& info, std::int32_t x, std::int32_t y) {
    if (info.framework_id != "Chrome") return false;
    if (info.control_type == "Pane" || info.control_type == "Document") return true;
    if (info.control_type == "Custom" && info.name.empty()) return true;
    if (!info.bounds) return true;
    return !contains(*info.bounds, x, y);
}

std::optional<std::string> read_element_value(IUIAutomationElement& element) {
    auto pattern = element.GetCurrentPattern(UIA_ValuePatternId);
    if (!pattern || !*pattern) return std::nullopt;
    auto value_pattern = query_interface<IUIAutomationValuePattern>(*pattern);
    if (!value_pattern) return std::nullopt;
    auto value = (*value_pattern)->get_CurrentValue();
    if (!value) return std::nullopt;
    return utf8(*value);
}

std::string read_element_property_text(IUIAutomationElement& element, PROPERTYID property) {
    const auto value = element.GetCachedPropertyValue(property);
    if (!value) return {};
    switch (value->vt) {
        case VT_BSTR:
            return utf8(value->bstrVal);
        case VT_I4:
            return std::to_string(value->lVal);
        case VT_BOOL:
            return value->boolVal ? "True" : "False";
        default:
            return {};
    }
}

bool window_still_at_point(std::int32_t x, std::int32_t y, HWND window) {
    const auto at = capture_win32::window_at_point(x, y);
    if (!at) return false;
    // A window that has closed has no process any more.
    const auto info = capture_win32::read_window_info(at->top);
    return info.pid != 0 && info.hwnd == window;
}

}  // namespace pavix::capture
