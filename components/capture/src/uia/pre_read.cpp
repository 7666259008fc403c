// "zuvrak-uia-pre-read": reads the element under the resting cursor ahead
// of a click.

#include <array>

#include "pavix/capture-win32/input.h"
#include "pavix/capture/uia/client.h"
#include "pavix/capture/uia/elements.h"
#include "pavix/capture/uia/menus.h"
#include "pavix/capture/uia/readable.h"
#include "pavix/capture/uia/readers.h"
#include "pavix/platform/win32/clock.h"
#include "pavix/platform/win32/input.h"
#include "pavix/platform/win32/window_queries.h"

namespace pavix::capture {

using namespace pavix::win32;

namespace {

constexpr std::array<std::string_view, 6> kChromiumBrowsers = {"chrome.exe", "msedge.exe", "chromium.exe",
                                                               "brave.exe",  "opera.exe",  "vivaldi.exe"};
constexpr std::size_t kMaxChromiumExeBytes = 15;

// Only a click at exactly the point may use an entry of these types.
constexpr std::array<std::string_view, 20> kContainerTypes = {
    "Tab",    "Pane",   "List",    "Tree",    "Menu",     "Group",    "Table",    "Window",    "Custom",    "Header",
    "AppBar", "ToolBar", "MenuBar", "Document", "DataGrid", "TitleBar", "Calendar", "StatusBar", "ScrollBar",
    "SemanticZoom"};

bool is_container_type(std::string_view type) {
    return std::find(kContainerTypes.begin(), kContainerTypes.end(), type) != kContainerTypes.end();
}

// a is before b on the wrapping tick clock.
bool tick_before(std::uint32_t a, std::uint32_t b) { return tick_difference(b, a) > 0; }

// What the thread keeps from one poll to the next.
struct PreReadPoller {
    PreReadArgs& args;
    IUIAutomation& automation;
    const IUIAutomationCacheRequest& cache;
    std::optional<POINT> point;
    std::optional<DWORD> last_input;
    std::optional<std::uint64_t> moves;
    std::optional<std::uint32_t> last_click;
    std::optional<std::uint32_t> hold_off_until;
    std::optional<std::uint32_t> retry_at;

    const SharedStateMachine* capture_state() const {
        return args.capture_state ? &*args.capture_state : nullptr;
    }

    void poll();
    void read_at(POINT at, std::uint32_t now);
};

void PreReadPoller::poll() {
    POINT cursor{};
    if (!GetCursorPos(&cursor)) {
        (void)GetLastError();
        return;
    }
    const std::uint32_t now = GetTickCount();
    std::optional<DWORD> input;
    if (LASTINPUTINFO info; GetLastInputInfo(&info)) input = info.dwTime;
    std::optional<std::uint64_t> move_count;
    if (const auto shared = capture_win32::input_shared_if_created()) move_count = shared->mouse_moves.load();
    const auto click = args.cache->with([](const PreReadCache& c) { return c.last_click_tick; });

    const bool moved = !point || point->x != cursor.x || point->y != cursor.y;
    const bool input_seen =
        !moved && input != last_input && (!move_count || (moves && *moves == *move_count));
    if (input_seen || click != last_click) hold_off_until = now + kPreReadHoldOffMs;
    if (input_seen && input)
        args.cache->with([&](PreReadCache& c) {
            if (c.entry && !c.entry->input_tick) c.entry->input_tick = *input;
        });

    if (moved) {
        const auto target = pre_read_target(capture_state(), cursor.x, cursor.y);
        if (target && target->chromium_browser && target->readable) (void)automation.ElementFromPoint(cursor);
        retry_at.reset();
        point = cursor;
    } else {
        bool skip = input_seen;
        if (hold_off_until) {
            if (tick_before(now, *hold_off_until))
                skip = true;
            else
                hold_off_until.reset();
        }
        if (retry_at) {
            if (tick_before(now, *retry_at))
                skip = true;
            else
                retry_at.reset();
        }
        if (!skip) read_at(cursor, now);
    }
    last_input = input;
    moves = move_count;
    last_click = click;
}

void PreReadPoller::read_at(POINT at, std::uint32_t now) {
    const auto target = pre_read_target(capture_state(), at.x, at.y);
    if (!target || !target->readable || target->covered) {
        retry_at = now + kPreReadSpacingMs;
        hold_off_until.reset();
        return;
    }
    const std::uint32_t start = GetTickCount();
    auto read = read_element_at_point(automation, cache, at.x, at.y);
    const std::uint32_t end = GetTickCount();
    retry_at = end + std::max(end - start, kPreReadSpacingMs);
    hold_off_until.reset();

    const auto after = pre_read_target(capture_state(), at.x, at.y);
    if (!after || after->window != target->window || !read || after->covered) return;
    ElementInfo& element = read->info;
    if (element.control_type == "Window" || element_is_vague_at(element, at.x, at.y)) return;
    const auto& b = element.bounds;
    const bool inside = b && at.x >= b->left && at.x < b->right && at.y >= b->top && at.y < b->bottom;
    const bool exact = target->chromium_browser || is_container_type(element.control_type) || !inside;
    args.cache->with([&](PreReadCache& c) {
        c.entry = PreReadEntry{std::move(element), std::nullopt, target->window, at.x, at.y, start, end, exact};
    });
}

}  // namespace

bool is_chromium_browser_path(std::string_view exe_path) {
    const std::string_view name = capture_win32::path_file_name(exe_path);
    if (name.size() > kMaxChromiumExeBytes) return false;
    return std::any_of(kChromiumBrowsers.begin(), kChromiumBrowsers.end(),
                       [&](std::string_view browser) { return eq_ignore_ascii_case(name, browser); });
}

std::optional<PreReadTarget> pre_read_target(const SharedStateMachine* capture_state, std::int32_t x, std::int32_t y) {
    const auto at = capture_win32::window_at_point(x, y);
    if (!at) return std::nullopt;
    const auto info = try_read_window_info(at->top);
    if (!info) return std::nullopt;
    std::vector<std::uint32_t> pids;
    if (const auto again = capture_win32::window_at_point(x, y))
        pids = capture_win32::window_process_ids(again->top, again->skipped, again->hit_root);
    PreReadTarget target;
    target.window = info->hwnd;
    target.chromium_browser = info->exe_path && is_chromium_browser_path(*info->exe_path);
    target.readable = may_read_window(*info, pids, capture_state);
    const auto third = capture_win32::window_at_point(x, y);
    target.covered = third && third->skipped;
    return target;
}

void run_pre_read(PreReadArgs args) {
    auto automation = open_uia_client();
    if (!automation) return;
    auto cache = build_element_cache_request(**automation);
    if (!cache) return;
    PreReadPoller poller{args, **automation, **cache};
    while (!args.stop->load()) {
        poller.poll();
        platform::sleep_for(input_clock(), kPreReadPoll);
    }
}

}  // namespace pavix::capture
