// "zuvrak-uia-pop-ups": reads the menus of the pop-up windows that the
// pop-up watch reports into the open menus.

#include <array>

#include "pavix/capture/uia/client.h"
#include "pavix/capture/uia/menus.h"
#include "pavix/capture/uia/readable.h"
#include "pavix/capture/uia/readers.h"
#include "pavix/platform/win32/clock.h"
#include "pavix/platform/win32/window_queries.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

constexpr std::array<std::chrono::milliseconds, 4> kPopupWaits = {
    std::chrono::milliseconds(40), std::chrono::milliseconds(80), std::chrono::milliseconds(160),
    std::chrono::milliseconds(320)};
constexpr int kPopupMenuSearch = 8;  // the element at the centre and its nearest parents

enum class Attempt { end, retry, stored };

struct PopupReader {
    PopupReaderArgs& args;
    IUIAutomation& automation;
    const PopupCacheRequests& caches;
    std::optional<OpenMenu> candidate;

    const SharedStateMachine* capture_state() const {
        return args.capture_state ? &*args.capture_state : nullptr;
    }

    ComPtr<IUIAutomationElement> find_menu(HWND window, const capture_win32::WindowInfo& info);
    Attempt attempt(HWND window);
    void read_notice(const capture_win32::PopupShown& notice);
};

ComPtr<IUIAutomationElement> PopupReader::find_menu(HWND window, const capture_win32::WindowInfo& info) {
    const auto condition =
        automation.CreatePropertyCondition(UIA_ControlTypePropertyId, VARIANT::i4(UIA_MenuControlTypeId));
    if (!condition || !*condition) return nullptr;
    if (const auto top = automation.ElementFromHandle(window); top && *top)
        if (auto found = (*top)->FindFirstBuildCache(TreeScope_Subtree, **condition, *caches.popup); found && *found)
            return std::move(*found);
    const auto walker = automation.get_RawViewWalker();
    if (!walker || !*walker) return nullptr;
    const PxRect& f = info.frame;
    const POINT centre{f.left + (f.right - f.left) / 2, f.top + (f.bottom - f.top) / 2};
    auto at = automation.ElementFromPointBuildCache(centre, *caches.popup);
    if (!at || !*at) return nullptr;
    ComPtr<IUIAutomationElement> current = std::move(*at);
    for (int looked = 1;; ++looked) {
        const auto type = current->get_CachedControlType();
        if (!type) return nullptr;
        if (*type == UIA_MenuControlTypeId) return current;
        if (looked == kPopupMenuSearch) return nullptr;
        auto parent = (*walker)->GetParentElementBuildCache(*current, *caches.popup);
        if (!parent || !*parent) return nullptr;
        current = std::move(*parent);
    }
}

Attempt PopupReader::attempt(HWND window) {
    if (!window || !IsWindowVisible(window)) return Attempt::end;
    HWND root = GetAncestor(window, GA_ROOT);
    if (!root) root = window;
    const auto info = try_read_window_info(root);
    if (!info) return Attempt::end;
    auto pids = capture_win32::owner_process_ids(root);
    if (!may_read_window(*info, pids, capture_state())) return Attempt::end;
    if (capture_win32::window_frame_rect(window).empty() || !IsWindowVisible(window) || IsIconic(window))
        return Attempt::retry;
    DWORD cloaked = 0;
    if (DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked) >= 0 && cloaked != 0)
        return Attempt::retry;
    const auto menu_element = find_menu(window, *info);
    if (!menu_element) return Attempt::retry;
    auto menu = read_open_menu(automation, *caches.items, *menu_element, *info, std::move(pids), capture_state(), true);
    if (!menu) return Attempt::retry;
    if (menu->rect.empty()) return Attempt::retry;
    const bool placed = std::any_of(menu->items.begin(), menu->items.end(),
                                    [](const MenuItem& item) { return item.bounds.has_value(); });
    if (!placed) {
        candidate = std::move(*menu);
        return Attempt::retry;
    }
    candidate.reset();
    store_open_menu(args.open_menus, std::move(*menu));
    return Attempt::stored;
}

void PopupReader::read_notice(const capture_win32::PopupShown& notice) {
    candidate.reset();
    Attempt outcome = Attempt::retry;
    for (std::size_t n = 0; n <= kPopupWaits.size(); ++n) {
        if (n > 0 && !args.stop->load()) platform::sleep_for(input_clock(), kPopupWaits[n - 1]);
        outcome = attempt(notice.window);
        if (outcome != Attempt::retry) break;
    }
    if (outcome == Attempt::stored) return;
    if (candidate) {
        store_open_menu(args.open_menus, std::move(*candidate));
        candidate.reset();
        return;
    }
    args.open_menus->with([&](OpenMenuList& list) {
        std::erase_if(list.menus, [&](const OpenMenu& menu) {
            return menu.window == notice.window && tick_difference(notice.tick, menu.opened_at) > 0;
        });
    });
}

}  // namespace

void run_popup_reader(PopupReaderArgs args) {
    auto automation = open_uia_client();
    if (!automation) return;
    const auto caches = build_popup_cache_request(**automation);
    if (!caches) return;
    PopupReader reader{args, **automation, *caches, std::nullopt};
    while (auto notice = args.notices.receive()) {
        if (args.stop->load()) break;
        reader.read_notice(*notice);
    }
}

}  // namespace pavix::capture
