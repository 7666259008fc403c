// The parts of the UI Automation facade that both backends share.

#include "pavix/platform/win32/uia.h"

#include <cstdio>
#include <iterator>

namespace pavix::win32 {

namespace {

constexpr std::string_view kControlTypeNames[] = {
    "Button", "Calendar", "CheckBox",  "ComboBox",     "Edit",        "Hyperlink", "Image",    "ListItem", "List",
    "Menu",   "MenuBar",  "MenuItem",  "ProgressBar",  "RadioButton", "ScrollBar", "Slider",   "Spinner",  "StatusBar",
    "Tab",    "TabItem",  "Text",      "ToolBar",      "ToolTip",     "Tree",      "TreeItem", "Custom",   "Group",
    "Thumb",  "DataGrid", "DataItem",  "Document",     "SplitButton", "Window",    "Pane",     "Header",   "HeaderItem",
    "Table",  "TitleBar", "Separator", "SemanticZoom", "AppBar",
};
constexpr CONTROLTYPEID kFirstControlType = 50000;

bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim_end(std::string_view text) {
    while (!text.empty() && is_trailing_space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::string_view control_type_name(CONTROLTYPEID id) noexcept {
    if (id < kFirstControlType || id >= kFirstControlType + static_cast<CONTROLTYPEID>(std::size(kControlTypeNames)))
        return {};
    return kControlTypeNames[id - kFirstControlType];
}

CONTROLTYPEID control_type_id(std::string_view name) noexcept {
    for (std::size_t i = 0; i < std::size(kControlTypeNames); ++i)
        if (kControlTypeNames[i] == name) return kFirstControlType + static_cast<CONTROLTYPEID>(i);
    return 0;
}

ComError com_error(HRESULT code, std::string_view description) {
    std::string message = trim_end(description);
    if (message.empty()) message = trim_end(system_message_text(code));
    if (message.empty()) {
        char fallback[32];
        std::snprintf(fallback, sizeof fallback, "error 0x%08X", static_cast<unsigned>(code));
        message = fallback;
    }
    return ComError{code, std::move(message)};
}

VARIANT VARIANT::i4(LONG value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT VARIANT::r8(double value) {
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

VARIANT VARIANT::bstr(std::u16string value) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = std::move(value);
    return v;
}

VARIANT VARIANT::boolean(bool value) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT VARIANT::unknown(ComPtr<IUnknown> value) {
    VARIANT v;
    v.vt = VT_UNKNOWN;
    v.punkVal = std::move(value);
    return v;
}

VARIANT VARIANT::doubles(std::vector<double> values) {
    VARIANT v;
    v.vt = static_cast<VARTYPE>(VT_ARRAY | VT_R8);
    v.parray = std::move(values);
    return v;
}

}  // namespace pavix::win32
