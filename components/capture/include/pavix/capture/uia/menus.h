#pragma once
// Open menus: a menu is read the moment it opens (by the menu-opened
// handler or the pop-up reader) and kept in the OpenMenuList, so that a
// click that lands in it later finds its items even when the pop-up has
// gone or been redrawn.

#include <cstdint>
#include <optional>
#include <vector>

#include "pavix/capture-win32/window.h"
#include "pavix/capture/record_members.h"
#include "pavix/capture/state_machine.h"
#include "pavix/capture/uia/cells.h"
#include "pavix/platform/win32/uia.h"

namespace pavix::capture {

inline constexpr std::size_t kMaxMenuItemChars = 200;

// The window info of a window, or nothing when it cannot be read (it has
// closed, or its process cannot be had).
[[nodiscard]] std::optional<capture_win32::WindowInfo> try_read_window_info(win32::HWND window);

// The items of the found elements: cached names trimmed of white space,
// blank ones skipped, at most kMaxMenuItems cut to kMaxMenuItemChars
// characters; bounds only when they have an area.
[[nodiscard]] std::vector<MenuItem> collect_menu_items(win32::IUIAutomationElementArray& elements);

// The entry for a menu read now; fills_window when it covers at least half
// of its own caption-less top-level window.
[[nodiscard]] OpenMenu build_open_menu(std::vector<MenuItem> items, const capture_win32::WindowInfo& window,
                                       const PxRect& rect, bool from_popup_reader);

// Reads an opened menu element (its cached ControlType, BoundingRectangle and
// ProcessId) into an entry, when its window may be read. Takes the window's
// root off the see-through list. `related_pids` are extended with the
// element's process.
[[nodiscard]] std::optional<OpenMenu> read_open_menu(win32::IUIAutomation& automation,
                                                     const win32::IUIAutomationCacheRequest& item_cache,
                                                     win32::IUIAutomationElement& element,
                                                     const capture_win32::WindowInfo& window,
                                                     std::vector<std::uint32_t> related_pids,
                                                     const SharedStateMachine* capture_state, bool from_popup_reader);

// Inserts the menu: entries of the same window and rectangle (every entry of
// the window when the menu fills it) go, then the oldest when four remain.
void store_open_menu(OpenMenuList& list, OpenMenu menu);
void store_open_menu(const SharedCell<OpenMenuList>& list, OpenMenu menu);

struct OpenMenuItems {
    std::vector<MenuItem> items;
    bool fills_window = false;
    friend bool operator==(const OpenMenuItems&, const OpenMenuItems&) = default;
};

// The items of the newest menu of the clicked window whose rectangle holds
// the point (right and bottom edges excluded) and that opened strictly before
// the click.
[[nodiscard]] std::optional<OpenMenuItems> find_open_menu_items(const SharedCell<OpenMenuList>& list,
                                                                win32::HWND window, std::int32_t x, std::int32_t y,
                                                                std::uint32_t click_tick);

}  // namespace pavix::capture
