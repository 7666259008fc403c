// The window under a point, looking through tool tips, and the list of
// pop-ups that UI Automation announced as tool tips.

#include <algorithm>
#include <mutex>

#include "pavix/base/ascii.h"
#include "pavix/capture-win32/window.h"
#include "pavix/platform/win32/processes.h"
#include "pavix/platform/win32/window_queries.h"
#include "window/window_calls.h"

namespace pavix::capture_win32 {

using namespace pavix::win32;

namespace {

struct SeeThroughEntry {
    HWND window;
    std::uint32_t pid;
};

// At most 8 entries, oldest first, each window once. Every Windows call is
// made with the lock released.
struct SeeThroughList {
    std::mutex mutex;
    std::vector<SeeThroughEntry> entries;
};

SeeThroughList& see_through_list() {
    static auto* list = new SeeThroughList;  // lives as long as the process
    return *list;
}

void prune_see_through_list() {
    auto& list = see_through_list();
    std::vector<HWND> windows;
    {
        std::scoped_lock lock(list.mutex);
        for (const auto& e : list.entries) windows.push_back(e.window);
    }
    std::vector<HWND> stale;
    for (HWND w : windows)
        if (!IsWindowVisible(w) || IsIconic(w) || is_cloaked(w)) stale.push_back(w);
    if (stale.empty()) return;
    std::scoped_lock lock(list.mutex);
    std::erase_if(list.entries, [&](const SeeThroughEntry& e) {
        return std::find(stale.begin(), stale.end(), e.window) != stale.end();
    });
}

bool looked_through(HWND candidate) {
    if (const auto name = window_class_name(candidate); name && base::eq_ignore_ascii_case(*name, "tooltips_class32"))
        return true;
    const DWORD pid = window_pid(candidate);
    if (pid == 0) return false;
    auto& list = see_through_list();
    std::scoped_lock lock(list.mutex);
    return std::any_of(list.entries.begin(), list.entries.end(),
                       [&](const SeeThroughEntry& e) { return e.window == candidate && e.pid == pid; });
}

// The first window below `from` in z-order that can take the point; none when
// the walk ends or 4,096 windows were passed over.
std::optional<HWND> next_window_below(HWND from, POINT point) {
    HWND w = from;
    for (int passed = 0; passed < 4096; ++passed) {
        w = GetWindow(w, GW_HWNDNEXT);
        if (!w) return std::nullopt;
        RECT r{};
        if (!IsWindowVisible(w) || IsIconic(w) || is_cloaked(w) || !GetWindowRect(w, &r)) continue;
        if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom) continue;
        const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE));
        if ((ex_style & WS_EX_LAYERED) && (ex_style & WS_EX_TRANSPARENT)) continue;
        return w;
    }
    return std::nullopt;
}

HWND deepest_child(HWND top, POINT point) {
    HWND current = top;
    for (int level = 0; level < 16; ++level) {
        POINT client = point;
        if (!ScreenToClient(current, &client)) break;
        const HWND next =
            ChildWindowFromPointEx(current, client, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
        if (!next || next == current) break;
        current = next;
    }
    return current;
}

}  // namespace

std::optional<WindowAtPoint> window_at_point(std::int32_t x, std::int32_t y) {
    const POINT point{x, y};
    const HWND hit = WindowFromPoint(point);
    if (!hit) return std::nullopt;
    const HWND hit_root = root_of(hit);
    prune_see_through_list();
    const WindowAtPoint fallback{false, hit_root, hit, hit_root};
    HWND candidate = hit_root;
    int skips = 0;
    while (looked_through(candidate)) {
        ++skips;
        const auto below = next_window_below(candidate, point);
        // At most three windows in a row are looked through.
        if (!below || skips == 4) return fallback;
        candidate = *below;
    }
    if (candidate == hit_root) return fallback;
    return WindowAtPoint{true, hit_root, deepest_child(candidate, point), candidate};
}

std::optional<WindowInfo> window_info_at_point(std::int32_t x, std::int32_t y) {
    const auto at = window_at_point(x, y);
    if (!at) return std::nullopt;
    return read_window_info(at->top);
}

std::optional<std::uint32_t> top_process_at_point(std::int32_t x, std::int32_t y) {
    const auto at = window_at_point(x, y);
    if (!at) return std::nullopt;
    const HWND owner = GetAncestor(at->top, GA_ROOTOWNER);
    const DWORD pid = window_pid(owner ? owner : at->top);
    if (pid == 0) return std::nullopt;
    return pid;
}

std::vector<std::uint32_t> process_ids_at_point(std::int32_t x, std::int32_t y) {
    const auto at = window_at_point(x, y);
    if (!at) return {};
    return window_process_ids(at->top, at->skipped, at->hit_root);
}

std::vector<std::uint32_t> window_process_ids(HWND top, bool skipped, HWND hit_root) {
    std::vector<std::uint32_t> ids = owner_process_ids(top);
    if (!skipped) return ids;
    auto append = [&](std::uint32_t id) {
        if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    append(window_pid(hit_root));
    for (std::uint32_t id : owner_process_ids(hit_root)) append(id);
    return ids;
}

void add_see_through_window(std::int32_t x, std::int32_t y, std::uint32_t pid) {
    const HWND hit = WindowFromPoint(POINT{x, y});
    if (!hit || pid == 0) return;
    const HWND root = root_of(hit);
    if (window_pid(root) != pid) return;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(root, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(root, GWL_EXSTYLE));
    if ((style & WS_CAPTION) == WS_CAPTION || (ex_style & WS_EX_APPWINDOW) || !GetWindow(root, GW_OWNER)) return;
    auto& list = see_through_list();
    std::scoped_lock lock(list.mutex);
    std::erase_if(list.entries, [&](const SeeThroughEntry& e) { return e.window == root; });
    if (list.entries.size() >= 8) list.entries.erase(list.entries.begin());
    list.entries.push_back({root, pid});
}

void remove_see_through_window(HWND window) {
    auto& list = see_through_list();
    std::scoped_lock lock(list.mutex);
    std::erase_if(list.entries, [&](const SeeThroughEntry& e) { return e.window == window; });
}

}  // namespace pavix::capture_win32
