// Window information and the top-level windows on screen.

#include <algorithm>

#include "pavix/base/ascii.h"
#include "pavix/capture-win32/window.h"
#include "pavix/platform/win32/processes.h"
#include "pavix/platform/win32/window_queries.h"
#include "window/window_calls.h"

namespace pavix::capture_win32 {

using namespace pavix::win32;

namespace {

constexpr std::u16string_view kCoreWindowClass = u"Windows.UI.Core.CoreWindow";
constexpr std::u16string_view kFrameWindowClass = u"ApplicationFrameWindow";

Elevation read_elevation(std::uint32_t pid) {
    if (pid == 0) return Elevation::Unknown;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return Elevation::Unknown;
    Elevation answer = Elevation::Unknown;
    HANDLE token;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        TOKEN_ELEVATION elevation;
        DWORD length = 0;
        if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length))
            answer = elevation.TokenIsElevated ? Elevation::Elevated : Elevation::NotElevated;
        CloseHandle(token);
    }
    CloseHandle(process);
    return answer;
}

BOOL collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

void append_unique(std::vector<std::uint32_t>& ids, std::uint32_t id) {
    if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

std::string_view path_file_name(std::string_view path) noexcept {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

PxRect window_frame_rect(HWND window) {
    RECT r{};
    if (DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof r) == S_OK || GetWindowRect(window, &r))
        return {r.left, r.top, r.right, r.bottom};
    return {};
}

bool is_window_shown(HWND window) { return IsWindowVisible(window) && !IsIconic(window) && !is_cloaked(window); }

std::optional<std::string> process_image_path(std::uint32_t pid) {
    if (pid == 0) return std::nullopt;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return std::nullopt;
    std::optional<std::string> answer;
    for (DWORD capacity : {DWORD{1024}, DWORD{32768}}) {
        std::u16string buffer(capacity, u'\0');
        DWORD size = capacity;
        if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) {
            answer = from_utf16(buffer.data(), std::min(size, capacity));
            break;
        }
    }
    CloseHandle(process);
    return answer;
}

std::optional<std::string> process_exe_name(std::uint32_t pid) {
    const auto path = process_image_path(pid);
    if (!path) return std::nullopt;
    return std::string(path_file_name(*path));
}

std::optional<std::uint32_t> frame_hosted_process(HWND frame) {
    const DWORD own = window_pid(frame);
    std::vector<HWND> descendants;
    EnumChildWindows(frame, &collect, reinterpret_cast<LPARAM>(&descendants));
    for (HWND child : descendants) {
        const DWORD pid = window_pid(child);
        if (pid != 0 && pid != own) return pid;
    }
    char16_t title[512] = {};
    const int n = GetWindowTextW(frame, title, 512);
    const std::u16string raw_title(title, static_cast<std::size_t>(std::clamp(n, 0, 512)));
    if (is_blank(from_utf16(raw_title.data(), raw_title.size()))) return std::nullopt;
    HWND after{};
    for (int search = 0; search < 512; ++search) {
        after = FindWindowExW(HWND{}, after, kCoreWindowClass.data(), raw_title.c_str());
        if (!after) return std::nullopt;
        const DWORD pid = window_pid(after);
        if (pid != 0 && pid != own) return pid;
    }
    return std::nullopt;
}

WindowInfo read_window_info(HWND window) {
    WindowInfo info;
    info.hwnd = window;
    info.pid = window_pid(window);
    info.class_name = window_class_name(window);
    info.title = window_title(window);
    info.exe_path = process_image_path(info.pid);
    info.frame = window_frame_rect(window);
    info.elevation = read_elevation(info.pid);
    if (info.class_name == "ApplicationFrameWindow")
        if (const auto hosted = frame_hosted_process(window)) info.hosted_exe = process_exe_name(*hosted);
    return info;
}

std::vector<std::uint32_t> owner_process_ids(HWND window) {
    std::vector<std::uint32_t> ids;
    HWND owner = GetWindow(window, GW_OWNER);
    for (int visited = 0; owner && visited < 8; ++visited) {
        append_unique(ids, window_pid(owner));
        owner = GetWindow(owner, GW_OWNER);
    }
    const HWND root_owner = GetAncestor(window, GA_ROOTOWNER);
    if (root_owner && root_owner != window) append_unique(ids, window_pid(root_owner));
    return ids;
}

std::vector<HWND> visible_windows() {
    std::vector<HWND> all;
    EnumWindows(&collect, reinterpret_cast<LPARAM>(&all));
    std::erase_if(all, [](HWND w) { return !is_window_shown(w); });
    return all;
}

std::vector<HWND> find_windows_by_class(std::u16string_view class_name, const std::vector<HWND>& excluded) {
    const std::u16string name(class_name);
    std::vector<HWND> found;
    HWND w{};
    for (int search = 0; search < 512; ++search) {
        w = FindWindowExW(HWND{}, w, name.c_str(), nullptr);
        if (!w) break;
        if (std::find(excluded.begin(), excluded.end(), w) == excluded.end() && is_window_shown(w)) found.push_back(w);
    }
    return found;
}

std::optional<TopWindow> describe_top_window(HWND window, ExeNameCache& cache) {
    TopWindow top;
    top.hwnd = window;
    top.frame = window_frame_rect(window);
    if (top.frame.empty()) return std::nullopt;
    top.pid = window_pid(window);
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    const auto class_name = window_class_name(window);
    if (class_name == "Windows.UI.Core.CoreWindow") {
        auto it = cache.find(top.pid);
        if (it == cache.end()) it = cache.emplace(top.pid, process_exe_name(top.pid)).first;
        top.shell_core_window = !it->second || base::eq_ignore_ascii_case(*it->second, "shellexperiencehost.exe");
    }
    if (class_name == "ApplicationFrameWindow") top.hosted_pid = frame_hosted_process(window);
    top.see_through = (ex_style & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) != 0 || top.shell_core_window;
    top.click_through = (ex_style & WS_EX_LAYERED) && (ex_style & WS_EX_TRANSPARENT);
    return top;
}

std::vector<TopWindow> visible_top_windows() {
    ExeNameCache cache;
    const std::vector<HWND> all = visible_windows();
    std::vector<TopWindow> answer;
    // EnumWindows does not report every immersive surface: the shell's own
    // CoreWindows and the frames of Store apps are found by class as well, and
    // count as lying above everything else.
    for (HWND w : find_windows_by_class(kCoreWindowClass, all))
        if (auto top = describe_top_window(w, cache); top && top->shell_core_window) answer.push_back(*top);
    for (HWND w : find_windows_by_class(kFrameWindowClass, all))
        if (auto top = describe_top_window(w, cache); top && top->hosted_pid) answer.push_back(*top);
    for (HWND w : all)
        if (auto top = describe_top_window(w, cache)) answer.push_back(*top);
    return answer;
}

std::optional<HWND> combo_list_owner(HWND window) {
    const auto class_name = window_class_name(window);
    if (!class_name) return std::nullopt;
    const bool drop_down = base::eq_ignore_ascii_case(*class_name, "ComboLBox");
    const bool menu = *class_name == "#32768";
    if (!drop_down && !menu) return std::nullopt;
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (thread == 0) return std::nullopt;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info)) return std::nullopt;
    const HWND taken = drop_down ? info.hwndActive : info.hwndMenuOwner;
    if (!taken) return std::nullopt;
    const HWND root = GetAncestor(taken, GA_ROOT);
    return root ? root : taken;
}

}  // namespace pavix::capture_win32
