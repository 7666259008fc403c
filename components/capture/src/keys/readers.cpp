// What the key thread recognises and reads: windows (cached 2 s), terminals,
// Excel's formula bar, fields, the touch keyboard, and the screenshot its
// records carry.

#include "pavix/capture/uia/readers.h"

#include <algorithm>

#include "keys/key_thread_state.h"
#include "pavix/base/utf.h"
#include "pavix/capture-win32/focus.h"
#include "pavix/capture/typing/text.h"
#include "pavix/capture/uia/client.h"
#include "pavix/platform/win32.h"
#include "pavix/text/unicode.h"

namespace pavix::capture {

namespace {

using namespace win32;

template <class I>
ComPtr<I> current_pattern(IUIAutomationElement& element, PATTERNID id) {
    auto pattern = element.GetCurrentPattern(id);
    if (!pattern || !*pattern) return nullptr;
    auto typed = query_interface<I>(*pattern);
    return typed ? *typed : nullptr;
}

}  // namespace

std::optional<WindowWithClass> cached_window_info(KeysWorker& worker, HWND window, KeyInstant now) {
    if (auto it = worker.window_cache.find(window); it != worker.window_cache.end()) {
        const auto age = now - it->second.stored;
        if (age < std::chrono::seconds(2)) {  // whole seconds below 2, or a time in the future
            if (!it->second.info) return std::nullopt;
            return WindowWithClass{*it->second.info, it->second.class_name};
        }
    }
    if (worker.window_cache.size() > kWindowCacheLimit) worker.window_cache.clear();
    HWND root = GetAncestor(window, GA_ROOT);
    if (!root) root = window;
    CachedWindow entry{.stored = now};
    if (IsWindow(root)) {
        entry.info = capture_win32::read_window_info(root);
        entry.class_name = capture_win32::window_class_name(entry.info->hwnd).value_or(std::string{});
    }
    worker.window_cache[window] = entry;
    if (!entry.info) return std::nullopt;
    return WindowWithClass{*entry.info, entry.class_name};
}

bool is_excel_main_window(KeysWorker& worker, HWND window, KeyInstant now) {
    const auto info = cached_window_info(worker, window, now);
    return info && info->class_name == "XLMAIN";
}

TerminalKind terminal_kind_of_class(std::string_view name) noexcept {
    if (name == "ConsoleWindowClass") return TerminalKind::console;
    if (name == "CASCADIA_HOSTING_WINDOW_CLASS") return TerminalKind::windows_terminal;
    for (std::string_view vte : {"gnome-terminal-server", "Gnome-terminal", "Kgx", "Tilix", "Ptyxis", "Terminator",
                                 "Mate-terminal", "Xfce4-terminal"})
        if (name == vte) return TerminalKind::vte;
    return TerminalKind::none;
}

std::optional<HWND> top_window_at(std::int32_t x, std::int32_t y) {
    const auto at = capture_win32::window_at_point(x, y);
    if (!at || !at->top || !IsWindow(at->top)) return std::nullopt;
    return capture_win32::read_window_info(at->top).hwnd;
}

std::optional<std::string> read_field_text(IUIAutomationElement& element) {
    std::optional<std::u16string> units;
    if (auto text = current_pattern<IUIAutomationTextPattern>(element, UIA_TextPatternId)) {
        if (auto range = text->get_DocumentRange(); range && *range)
            if (auto got = (*range)->GetText(static_cast<int>(kMaxFieldTextUnits + 1))) units = std::move(*got);
    }
    if (!units) {
        auto value = current_pattern<IUIAutomationValuePattern>(element, UIA_ValuePatternId);
        if (!value) return std::nullopt;
        auto got = value->get_CurrentValue();
        if (!got) return std::nullopt;
        units = std::move(*got);
    }
    if (units->size() > kMaxFieldTextUnits) return std::nullopt;
    return base::utf16_to_utf8_lossy(*units);
}

bool element_is_editable(IUIAutomationElement& element) {
    if (auto text = current_pattern<IUIAutomationTextPattern>(element, UIA_TextPatternId)) {
        if (auto range = text->get_DocumentRange(); range && *range)
            if (auto value = (*range)->GetAttributeValue(UIA_IsReadOnlyAttributeId); value && value->vt == VT_BOOL)
                return value->boolVal == VARIANT_FALSE;
    }
    auto value = current_pattern<IUIAutomationValuePattern>(element, UIA_ValuePatternId);
    if (!value) return false;
    auto read_only = value->get_CurrentIsReadOnly();
    return read_only && !*read_only;
}

std::optional<std::string> read_text_pattern(IUIAutomationElement& element) {
    auto text = current_pattern<IUIAutomationTextPattern>(element, UIA_TextPatternId);
    if (!text) return std::nullopt;
    auto range = text->get_DocumentRange();
    if (!range || !*range) return std::nullopt;
    auto units = (*range)->GetText(-1);
    if (!units) return std::nullopt;
    std::string out = base::utf16_to_utf8_lossy(*units);
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    return out;
}

std::optional<std::string> read_formula_bar(KeysAutomation& automation, HWND excel_window) {
    if (auto it = automation.formula_bars.find(excel_window); it != automation.formula_bars.end() && it->second)
        if (auto text = read_text_pattern(*it->second)) return text;
    if (automation.formula_bars.size() >= kFormulaBarCacheLimit) automation.formula_bars.clear();
    if (!automation.client) return std::nullopt;
    auto root = automation.client->ElementFromHandle(excel_window);
    if (!root || !*root) return std::nullopt;
    auto condition =
        automation.client->CreatePropertyCondition(UIA_AutomationIdPropertyId, VARIANT::bstr(u"FormulaBar"));
    if (!condition || !*condition) return std::nullopt;
    auto found = (*root)->FindFirst(TreeScope_Descendants, **condition);
    if (!found || !*found) return std::nullopt;
    auto text = read_text_pattern(**found);
    automation.formula_bars[excel_window] = *found;
    return text;
}

void record_formula_bar_reading(KeysWorker& worker, HWND window) {
    if (!worker.automation) return;
    auto text = read_formula_bar(*worker.automation, window);
    if (!text) return;
    if (worker.formula_bar_history.size() >= kFormulaBarReadingsKept) worker.formula_bar_history.pop_front();
    worker.formula_bar_history.push_back({window, GetTickCount(), std::move(*text)});
}

std::optional<std::string> read_terminal_text(IUIAutomation& automation, HWND window, TerminalKind kind) {
    auto root = automation.ElementFromHandle(window);
    if (!root || !*root) return std::nullopt;
    ComPtr<IUIAutomationElement> control;
    if (kind == TerminalKind::windows_terminal) {
        auto condition = automation.CreatePropertyCondition(UIA_ClassNamePropertyId, VARIANT::bstr(u"TermControl"));
        if (!condition || !*condition) return std::nullopt;
        auto all = (*root)->FindAll(TreeScope_Descendants, **condition);
        if (!all || !*all) return std::nullopt;
        const int length = (*all)->get_Length().value_or(0);
        for (int i = 0; i < length; ++i) {
            auto element = (*all)->GetElement(i);
            if (!element || !*element) continue;
            if (!control) control = *element;
            auto focused = (*element)->GetCurrentPropertyValue(UIA_HasKeyboardFocusPropertyId);
            if (focused && focused->vt == VT_BOOL && focused->boolVal != VARIANT_FALSE) {
                control = *element;
                break;
            }
        }
    } else {
        auto condition =
            automation.CreatePropertyCondition(UIA_IsTextPatternAvailablePropertyId, VARIANT::boolean(true));
        if (!condition || !*condition) return std::nullopt;
        auto found = (*root)->FindFirst(TreeScope_Descendants, **condition);
        if (!found) return std::nullopt;
        control = *found;
    }
    if (!control) return std::nullopt;
    auto pattern = current_pattern<IUIAutomationTextPattern>(*control, UIA_TextPatternId);
    if (!pattern) return std::nullopt;
    auto ranges = pattern->GetVisibleRanges();
    if (!ranges || !*ranges) return std::nullopt;
    auto length = (*ranges)->get_Length();
    if (!length) return std::nullopt;
    std::string joined;
    for (int i = 0; i < *length; ++i) {
        auto range = (*ranges)->GetElement(i);
        if (!range || !*range) return std::nullopt;
        auto units = (*range)->GetText(-1);
        if (!units) return std::nullopt;
        if (!joined.empty() && joined.back() != '\n') joined.push_back('\n');
        joined += base::utf16_to_utf8_lossy(*units);
    }
    std::string out;
    out.reserve(joined.size());
    for (std::size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] != '\r') {
            out.push_back(joined[i]);
        } else if (i + 1 < joined.size() && joined[i + 1] == '\n') {
            continue;  // the LF follows
        } else {
            out.push_back('\n');
        }
    }
    return out;
}

std::optional<std::string> last_nonblank_line(std::string_view text) {
    const auto lines = split_console_lines(text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!text::is_blank(*it)) return *it;
    return std::nullopt;
}

std::optional<Screenshot> take_key_screenshot(KeysWorker& worker, const capture_win32::WindowInfo& window) {
    if (!worker.was_recording) return std::nullopt;
    const std::vector<std::string> excluded = worker.state_machine.lock()->excluded_apps;
    if (worker.target_monitor) {
        const PxRect& f = window.frame;
        const std::int64_t cx = f.left + (std::int64_t{f.right} - f.left) / 2;
        const std::int64_t cy = f.top + (std::int64_t{f.bottom} - f.top) / 2;
        const PxRect& m = *worker.target_monitor;
        if (cx < m.left || cx >= m.right || cy < m.top || cy >= m.bottom) return std::nullopt;
    }
    auto shot = capture_step_screenshot(window, worker.monitor_mode, worker.target_monitor);
    if (!shot) return std::nullopt;
    mask_excluded_windows(*shot, excluded);
    return std::move(*shot);
}

bool is_text_input_host_process(std::map<std::uint32_t, bool>& cache, std::uint32_t pid) {
    auto it = cache.find(pid);
    if (it == cache.end()) {
        const auto name = capture_win32::process_exe_name(pid);
        it = cache.emplace(pid, name && base::eq_ignore_ascii_case(*name, "TextInputHost.exe")).first;
    }
    return it->second;
}

std::vector<ProcessWindow> keep_text_input_host_entries(std::span<const ProcessWindow> windows) {
    std::map<std::uint32_t, bool> cache;
    std::vector<ProcessWindow> kept;
    for (const auto& window : windows)
        if (is_text_input_host_process(cache, window.pid) ||
            (window.owner_pid && is_text_input_host_process(cache, *window.owner_pid)))
            kept.push_back(window);
    return kept;
}

bool text_input_panel_visible() {
    std::vector<ProcessWindow> windows;
    for (const auto& top : capture_win32::visible_top_windows()) {
        ProcessWindow entry{.window = top.hwnd, .pid = top.pid};
        if (const HWND owner = GetWindow(top.hwnd, GW_OWNER)) {
            DWORD pid = 0;
            (void)GetWindowThreadProcessId(owner, &pid);
            entry.owner_pid = pid;
        }
        windows.push_back(entry);
    }
    return !keep_text_input_host_entries(windows).empty();
}

}  // namespace pavix::capture
