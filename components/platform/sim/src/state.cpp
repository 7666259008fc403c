#include "state.h"

#include <algorithm>
#include <atomic>

#include "host_shell.h"
#include "pavix/base/utf.h"

namespace pavix::win32::sim::detail {

namespace {

std::mutex g_current_mutex;
std::shared_ptr<State> g_current;  // guarded by g_current_mutex

std::atomic<DWORD> g_next_tid{0x1000};

// Per real thread: its simulated id and the desktop in which it has a queue.
struct ThreadSlot {
    DWORD tid = 0;
    std::weak_ptr<State> state;
    ~ThreadSlot() {
        if (auto s = state.lock()) s->thread_ended(tid);
    }
};
thread_local ThreadSlot t_slot;

}  // namespace

State::State(const Desktop::Options& options)
    : clock(platform::ManualClock::Start{.tick = options.start_tick}),
      own_pid(options.own_pid),
      package_full_name(options.package_full_name),
      host_shell(options.host_shell),
      own_exe(options.own_exe) {
    last_input_tick = options.start_tick;
    known_folders.emplace_back(FOLDERID_Windows, u"C:\\Windows");
    known_folders.emplace_back(FOLDERID_System, u"C:\\Windows\\System32");
    processes[own_pid] = Process{own_pid, ProcessDesc{.exe_path = options.own_exe}, 0};
    app_pid = next_pid++;
    processes[app_pid] = Process{app_pid, ProcessDesc{}, 0};
    desktop_window = HWND{next_hwnd};
    next_hwnd += 2;
    Window desk;
    desk.hwnd = desktop_window;
    desk.class_name = u"#32769";
    desk.style = WS_VISIBLE;
    desk.rect = {0, 0, 1920, 1080};
    windows.emplace(desktop_window, std::move(desk));
    mouse = HANDLE{next_device++};
    keyboard = HANDLE{next_device++};
    devices[mouse] = Device{RIM_TYPEMOUSE, 0x01, 0x02, std::nullopt, {}};
    devices[keyboard] = Device{RIM_TYPEKEYBOARD, 0x01, 0x06, std::nullopt, {}};
    if (options.default_monitor) monitors.push_back({HMONITOR{next_monitor++}, MonitorDesc{.primary = true}});
    UiaNode root;
    root.id = kRootElement;
    root.desc.control_type = UIA_PaneControlTypeId;
    root.desc.localized_control_type = "pane";
    root.desc.name = "Desktop 1";
    root.desc.class_name = "#32769";
    root.desc.framework_id = "Win32";
    root.desc.bounds = {0, 0, 1920, 1080};
    uia.nodes.emplace(kRootElement.value, std::move(root));
}

std::optional<DWORD> State::enter(std::string_view function) {
    auto counter = counters.find(function);
    if (counter == counters.end()) counter = counters.emplace(std::string(function), 0).first;
    ++counter->second;
    auto script = scripts.find(function);
    if (script == scripts.end()) return std::nullopt;
    CallScript& s = script->second;
    if (s.delay.count() > 0) clock.advance(s.delay);
    if (!s.failing) return std::nullopt;
    if (s.skip > 0) {
        --s.skip;
        return std::nullopt;
    }
    if (s.times > 0 && --s.times == 0) s.failing = false;
    return s.code;
}

std::optional<UiaAnswer> State::enter_uia(std::unique_lock<std::mutex>& lock, std::string_view member) {
    if (auto code = enter_runtime(member)) return UiaAnswer::error(*code);
    auto it = uia.scripts.find(member);
    if (it == uia.scripts.end()) return std::nullopt;
    if (it->second.latency.count() > 0) {
        if (it->second.latency_kind == Latency::moves_clock) {
            clock.advance(it->second.latency);
        } else {
            const auto deadline = platform::deadline_after(clock, it->second.latency);
            clock.wait_until(lock, changed, deadline, [] { return false; });
            it = uia.scripts.find(member);  // the map may have changed meanwhile
            if (it == uia.scripts.end()) return std::nullopt;
        }
    }
    UiaScript& script = it->second;
    if (script.answers.empty()) return std::nullopt;
    if (script.skip > 0) {
        --script.skip;
        return std::nullopt;
    }
    UiaAnswer answer = std::move(script.answers.front());
    script.answers.pop_front();
    return answer;
}

std::optional<HRESULT> State::enter_runtime(std::string_view function) {
    ++runtime_calls;
    if (auto code = enter(function)) return HRESULT_FROM_WIN32(*code);
    return std::nullopt;
}

Window* State::window(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : &it->second;
}

const Window* State::window(HWND hwnd) const {
    if (!hwnd) return nullptr;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : &it->second;
}

Queue* State::queue_of(DWORD tid) {
    auto it = queues.find(tid);
    return it == queues.end() ? nullptr : &it->second;
}

Queue& State::ensure_queue(DWORD tid) { return queues[tid]; }

ThreadInfo& State::thread_info(DWORD tid, DWORD pid) {
    auto [it, added] = threads.try_emplace(tid);
    if (added) {
        it->second.tid = tid;
        it->second.pid = pid;
        it->second.layout = HKL{0x04090409};
    }
    return it->second;
}

DWORD State::main_thread_of(DWORD pid) {
    Process& p = processes.at(pid);
    if (p.main_thread == 0) {
        p.main_thread = next_foreign_tid;
        next_foreign_tid += 4;
        thread_info(p.main_thread, pid);
    }
    return p.main_thread;
}

std::vector<HWND>& State::siblings_of(const Window& w) {
    if (w.parent == HWND_MESSAGE) return message_only;
    if (Window* parent = window(w.parent)) return parent->children;
    return top_level;
}

void State::destroy_window_locked(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w || hwnd == desktop_window) return;
    for (HWND child : std::vector<HWND>(w->children)) destroy_window_locked(child);
    auto& list = siblings_of(*w);
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    std::erase_if(hotkeys, [&](const HotkeyRegistration& h) { return h.hwnd == hwnd; });
    if (foreground == hwnd) foreground = HWND{};
    windows.erase(hwnd);
    uia_window_closed(*this, hwnd);
}

void State::thread_ended(DWORD tid) {
    std::scoped_lock lock(mutex);
    // Windows takes a thread's windows and hooks with it.
    std::vector<HWND> owned;
    for (const auto& [hwnd, w] : windows)
        if (w.tid == tid && w.proc && !window(w.parent)) owned.push_back(hwnd);
    for (HWND hwnd : owned) destroy_window_locked(hwnd);
    std::erase_if(hooks, [&](const LowLevelHook& h) { return h.tid == tid; });
    std::erase_if(win_event_hooks, [&](const WinEventHook& h) { return h.tid == tid; });
    std::erase_if(hotkeys, [&](const HotkeyRegistration& h) { return h.tid == tid && h.pid == own_pid; });
    queues.erase(tid);
    changed.notify_all();
}

void State::post(DWORD tid, QueueEntry entry) {
    Queue* q = queue_of(tid);
    if (!q) return;
    q->entries.push_back(std::move(entry));
    changed.notify_all();
}

HANDLE State::new_handle(HandleObject object) {
    const std::uint64_t value = next_handle;
    next_handle += 4;
    handles[value] = object;
    return HANDLE{value};
}

bool State::close_handle(std::uint64_t value, HandleObject::Kind kind) {
    const auto it = handles.find(value);
    if (it == handles.end() || it->second.kind != kind) return false;
    handles.erase(it);
    return true;
}

std::shared_ptr<State> current() {
    std::scoped_lock lock(g_current_mutex);
    if (!g_current) g_current = std::make_shared<State>(host_options());
    return g_current;
}

void install(std::shared_ptr<State> state) {
    std::scoped_lock lock(g_current_mutex);
    g_current = std::move(state);
}

void uninstall(const std::shared_ptr<State>& state) {
    std::scoped_lock lock(g_current_mutex);
    if (g_current == state) g_current.reset();
}

bool& thread_in_apartment() {
    thread_local bool in_apartment = false;
    return in_apartment;
}

DWORD current_tid() {
    if (t_slot.tid == 0) t_slot.tid = g_next_tid.fetch_add(4);
    return t_slot.tid;
}

void note_thread_uses(const std::shared_ptr<State>& state) {
    (void)current_tid();
    if (t_slot.state.lock() != state) t_slot.state = state;
}

std::u16string fold(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

bool equal_folded(std::u16string_view a, std::u16string_view b) { return fold(a) == fold(b); }

std::u16string wide(std::string_view utf8) { return base::utf8_to_utf16(utf8); }
std::string narrow(std::u16string_view utf16) { return base::utf16_to_utf8_lossy(utf16); }

std::u16string from_wide_arg(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

int copy_out(std::u16string_view text, LPWSTR buffer, int max_count) {
    if (!buffer || max_count <= 0) return 0;
    const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(max_count - 1));
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = u'\0';
    return static_cast<int>(n);
}

bool contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace pavix::win32::sim::detail

namespace pavix::win32 {

namespace {
thread_local DWORD t_last_error = 0;
}

DWORD GetLastError() noexcept { return t_last_error; }
void SetLastError(DWORD error) noexcept { t_last_error = error; }

platform::Clock& input_clock() noexcept { return sim::detail::current()->clock; }

DWORD GetTickCount() noexcept { return sim::detail::current()->clock.tick_count(); }

std::string system_message_text(HRESULT code) {
    // The few texts the simulated calls can produce, as Windows words them.
    switch (static_cast<std::uint32_t>(code)) {
        case 0x00000000:
            return "The operation completed successfully.";
        case 0x80070002:
            return "The system cannot find the file specified.";
        case 0x80070005:
            return "Access is denied.";
        case 0x80070006:
            return "The handle is invalid.";
        case 0x80070008:
            return "Not enough memory resources are available to process this command.";
        case 0x80070057:
            return "The parameter is incorrect.";
        case 0x8007007A:
            return "The data area passed to a system call is too small.";
        case 0x80070578:
            return "Invalid window handle.";
        case 0x8007057F:
            return "Cannot find window class.";
        case 0x80070580:
            return "Invalid window; it belongs to other thread.";
        case 0x80070581:
            return "Hot key is already registered.";
        case 0x8007058B:
            return "Hot key is not registered.";
        case 0x80070594:
            return "Cannot set nonlocal hook without a module handle.";
        case 0x800705A4:
            return "Invalid thread identifier.";
        case 0x800705B4:
            return "This operation returned because the timeout period expired.";
        case 0x80004002:
            return "No such interface supported";
        case 0x80004003:
            return "Invalid pointer";
        case 0x80004005:
            return "Unspecified error";
        case 0x800401F0:
            return "CoInitialize has not been called.";
        case 0x80040154:
            return "Class not registered";
        case 0x80040201:
            return "An event was unable to invoke any of the subscribers";
        default:
            return "";
    }
}

}  // namespace pavix::win32
