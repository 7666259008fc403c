// The menu-opened and tool-tip-opened handlers of a recording.

#include "pavix/capture-win32/window.h"
#include "pavix/capture/uia/menus.h"
#include "pavix/capture/uia/readers.h"
#include "pavix/platform/win32/window_queries.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

constexpr int kMenuWindowSearch = 8;  // the menu element and its nearest parents

// The menu's window: the first native window handle among the element and
// its parents, else the window at the menu's centre.
std::optional<capture_win32::WindowInfo> menu_window(MenuHandlerState& state, const ComPtr<IUIAutomationElement>& menu,
                                                     POINT centre) {
    if (auto walker = state.automation->get_RawViewWalker(); walker && *walker) {
        ComPtr<IUIAutomationElement> current = menu;
        for (int looked = 0; looked < kMenuWindowSearch && current; ++looked) {
            if (const auto handle = current->get_CachedNativeWindowHandle(); handle && *handle) {
                const HWND root = GetAncestor(*handle, GA_ROOT);
                if (auto info = try_read_window_info(root ? root : *handle)) return info;
                break;
            }
            if (looked + 1 == kMenuWindowSearch) break;
            auto parent = (*walker)->GetParentElementBuildCache(*current, *state.popup_cache);
            if (!parent || !*parent) break;
            current = std::move(*parent);
        }
    }
    const auto at = capture_win32::window_at_point(centre.x, centre.y);
    if (!at) return std::nullopt;
    return try_read_window_info(at->top);
}

}  // namespace

void on_uia_menu_opened(MenuHandlerState& state, const ComPtr<IUIAutomationElement>& element) {
    if (state.lookup_stop->load() || !element) return;
    const auto r = element->get_CachedBoundingRectangle();
    if (!r || r->right - r->left <= 0 || r->bottom - r->top <= 0) return;
    const POINT centre{r->left + (r->right - r->left) / 2, r->top + (r->bottom - r->top) / 2};
    if (const HWND hit = WindowFromPoint(centre)) {
        const HWND root = GetAncestor(hit, GA_ROOT);
        capture_win32::remove_see_through_window(root ? root : hit);
    }
    const auto window = menu_window(state, element, centre);
    if (!window) return;
    std::vector<std::uint32_t> related;
    if (window->hwnd) {
        const HWND root = GetAncestor(window->hwnd, GA_ROOT);
        related = capture_win32::owner_process_ids(root ? root : window->hwnd);
    }
    const SharedStateMachine* capture_state = state.capture_state ? &*state.capture_state : nullptr;
    if (auto menu = read_open_menu(*state.automation, *state.item_cache, *element, *window, std::move(related),
                                   capture_state, false))
        store_open_menu(state.open_menus, std::move(*menu));
}

void on_uia_tooltip_opened(TooltipHandlerState& state, const ComPtr<IUIAutomationElement>& element) {
    if (state.lookup_stop->load() || !element) return;
    const auto type = element->get_CachedControlType();
    if (!type || *type != UIA_ToolTipControlTypeId) return;
    const auto r = element->get_CachedBoundingRectangle();
    if (!r || r->right - r->left <= 0 || r->bottom - r->top <= 0) return;
    const auto pid = element->get_CachedProcessId();
    if (!pid || *pid < 0) return;
    capture_win32::add_see_through_window(r->left + (r->right - r->left) / 2, r->top + (r->bottom - r->top) / 2,
                                          static_cast<std::uint32_t>(*pid));
}

}  // namespace pavix::capture
