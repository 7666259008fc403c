#pragma once
// The simulated desktop's state. One mutex guards all of it; facade calls
// take it for their whole body and release it before calling back into code
// under test (window procedures, hooks, enumeration callbacks), which may
// call the facade again.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "drawing.h"
#include "pavix/platform/sim/desktop.h"
#include "uia_state.h"

namespace pavix::win32::sim::detail {

struct Window {
    HWND hwnd;
    std::u16string class_name;
    std::u16string title;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent;  // null for top-level windows, HWND_MESSAGE for message-only ones
    HWND owner;
    RECT rect{};
    std::optional<RECT> frame;
    bool dwm_fails = false;
    bool cloaked = false;
    DWORD display_affinity = 0;  // SetWindowDisplayAffinity
    DWORD pid = 0;
    DWORD tid = 0;
    int control_id = 0;
    WNDPROC proc = nullptr;  // windows made through CreateWindowExW
    std::vector<HitRegion> hit_regions;
    LRESULT hit_default = HTCLIENT;
    bool hung = false;
    std::optional<std::uint32_t> answers_after_ms;
    double dpi_scale = 1.0;
    bool dpi_conversion_fails = false;
    std::uint32_t colour = 0xFFFFFFFF;  // its background
    bool plain = false;                 // a block of its colour, nothing drawn on it
    bool patterned = false;
    std::string text;  // drawn in its client area, line by line
    bool enumerated = true;
    std::vector<HWND> children;  // z-order, topmost first
};

struct Process {
    DWORD pid = 0;
    ProcessDesc desc;
    DWORD main_thread = 0;
};

struct ThreadInfo {
    DWORD tid = 0;
    DWORD pid = 0;
    GuiThreadDesc gui;
    HKL layout;
};

struct HookCall {
    HHOOK hook;
    HOOKPROC proc;
    WPARAM wparam;
    MSLLHOOKSTRUCT data;
};

struct WinEventCall {
    HWINEVENTHOOK hook;
    WINEVENTPROC proc;
    DWORD event;
    HWND hwnd;
    LONG id_object;
    LONG id_child;
    DWORD event_thread;
    DWORD time;
};

using QueueEntry = std::variant<MSG, HookCall, WinEventCall>;

// The message queue of a real thread that has called into the window manager.
struct Queue {
    std::deque<QueueEntry> entries;
    bool busy = false;  // took an entry and has not come back for the next
    bool held = false;  // the test holds the thread back: nothing is taken
    DWORD last_time = 0;
    POINT last_pos{};
};

struct Class {
    std::u16string name;
    WNDPROC proc = nullptr;
    std::optional<std::uint32_t> colour;  // of its background brush: how its windows are painted
};

struct LowLevelHook {
    HHOOK hook;
    int kind = 0;
    HOOKPROC proc = nullptr;
    DWORD tid = 0;
};

struct WinEventHook {
    HWINEVENTHOOK hook;
    DWORD event_min = 0;
    DWORD event_max = 0;
    WINEVENTPROC proc = nullptr;
    DWORD pid_filter = 0;
    DWORD tid_filter = 0;
    DWORD flags = 0;
    DWORD tid = 0;
};

// A combination registered with RegisterHotKey, by a thread of this process
// or handed to another program by the test.
struct HotkeyRegistration {
    DWORD pid = 0;
    DWORD tid = 0;
    HWND hwnd;  // null: the thread's own queue
    int id = 0;
    UINT modifiers = 0;  // MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN
    UINT virtual_key = 0;
    bool no_repeat = false;
};

struct Device {
    DWORD type = RIM_TYPEMOUSE;
    USHORT usage_page = 0;
    USHORT usage = 0;
    std::optional<DigitizerDesc> digitizer;
    std::vector<BYTE> preparsed;
};

struct Monitor {
    HMONITOR handle;
    MonitorDesc desc;
};

struct RegistryKey {
    std::u16string name;
    std::map<std::u16string, std::unique_ptr<RegistryKey>> subkeys;  // by folded name
    std::vector<std::pair<std::u16string, RegistryValue>> values;    // in insertion order
};

struct HandleObject {
    enum class Kind { process, token, desktop, registry_key, pipe, module, file_search };
    Kind kind = Kind::process;
    DWORD pid = 0;
    RegistryKey* key = nullptr;
};

struct CallScript {
    std::size_t skip = 0;
    std::size_t times = 0;  // 0: every call
    DWORD code = 0;
    std::chrono::milliseconds delay{0};
    bool failing = false;
};

struct State {
    explicit State(const Desktop::Options& options);

    mutable std::mutex mutex;
    std::condition_variable changed;  // queues, busy flags
    platform::ManualClock clock;

    DWORD own_pid = 0;
    DWORD app_pid = 0;
    DWORD next_pid = 6000;
    DWORD next_foreign_tid = 0x00800000;
    std::map<DWORD, Process> processes;
    std::map<DWORD, ThreadInfo> threads;
    std::map<DWORD, Queue> queues;

    std::uint64_t next_hwnd = 0x10010;
    std::unordered_map<HWND, Window> windows;
    std::vector<HWND> top_level;  // z-order, topmost first
    std::vector<HWND> message_only;
    HWND desktop_window;
    HWND foreground;
    std::map<std::u16string, Class> classes;         // by folded name
    std::map<std::uint64_t, std::uint32_t> brushes;  // solid brushes and their colour (as Window::colour)
    std::uint64_t next_brush = 0x90000;

    std::vector<RAWINPUTDEVICE> registrations;
    std::vector<HotkeyRegistration> hotkeys;
    std::set<UINT> keys_down;  // virtual keys held, left and right modifiers as one
    std::vector<LowLevelHook> hooks;
    std::vector<WinEventHook> win_event_hooks;
    std::uint64_t next_hook = 0x70000;
    std::map<std::uint64_t, std::vector<BYTE>> raw_inputs;
    std::uint64_t next_raw_input = 0x50000;
    std::map<HANDLE, Device> devices;
    HANDLE mouse;
    HANDLE keyboard;
    std::uint64_t next_device = 0x30000;

    POINT cursor{};
    DWORD last_input_tick = 0;  // GetLastInputInfo: moved by every injected input, seen or not
    std::map<int, int> metrics;
    std::vector<Monitor> monitors;
    std::uint64_t next_monitor = 0x20000;

    std::string input_desktop = "Default";
    bool input_desktop_opens = true;
    std::u16string pending_dead_key;                          // the layout's dead key waiting for its next key
    std::map<std::u16string, VersionInfoDesc> version_infos;  // by folded path

    std::optional<std::string> package_full_name;
    OcrDesc ocr;
    std::optional<OcrPicture> last_ocr_picture;
    DrawnScreens drawn;  // what the last grabs of the screen showed, for the OCR engine
    std::map<std::u16string, runtime::StartupTaskState> startup_tasks;
    std::map<std::u16string, std::u16string> packaged_apps;  // app user model id -> display name
    std::size_t runtime_calls = 0;
    std::size_t live_runtime_objects = 0;

    RegistryKey hklm{u"HKEY_LOCAL_MACHINE", {}, {}};
    RegistryKey hkcu{u"HKEY_CURRENT_USER", {}, {}};

    bool host_shell = false;
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> environment;  // folded name -> (name, value)
    std::vector<std::pair<KNOWNFOLDERID, std::u16string>> known_folders;
    std::optional<int> activation_kind;
    MailClient mail;
    std::vector<StartedProcess> started;
    std::vector<SentMail> sent_mail;
    std::uint64_t next_process_id = 0x2000;
    std::string own_exe;

    std::map<std::string, CloudPlaceholder, std::less<>> cloud_placeholders;  // by path as marked

    std::map<std::uint64_t, HandleObject> handles;
    std::uint64_t next_handle = 0x1000;
    std::map<std::u16string, DWORD> pipes;  // folded name -> server process
    std::vector<FileOpen> file_opens;
    std::vector<MessageBoxCall> message_boxes;
    std::map<int, std::int16_t> key_states;
    std::set<const void*> local_blocks;  // handed out, not yet freed

    std::map<std::string, CallScript, std::less<>> scripts;
    std::map<std::string, std::size_t, std::less<>> counters;

    UiaState uia;

    // Counts the call, applies a scripted delay and answers the scripted
    // failure code, if this call is to fail. Call with `mutex` held.
    std::optional<DWORD> enter(std::string_view function);
    // The same for a Windows Runtime or COM call, which also counts in
    // runtime_calls; a scripted failure answers HRESULT_FROM_WIN32(code).
    std::optional<HRESULT> enter_runtime(std::string_view function);
    // The same for a UI Automation member, which may also wait for the
    // clock (releasing `lock`, which holds `mutex`) and answer what the test
    // scripted for it.
    std::optional<UiaAnswer> enter_uia(std::unique_lock<std::mutex>& lock, std::string_view member);

    Window* window(HWND hwnd);
    const Window* window(HWND hwnd) const;
    Queue* queue_of(DWORD tid);
    Queue& ensure_queue(DWORD tid);
    ThreadInfo& thread_info(DWORD tid, DWORD pid);
    DWORD main_thread_of(DWORD pid);
    std::vector<HWND>& siblings_of(const Window& w);
    void destroy_window_locked(HWND hwnd);
    void thread_ended(DWORD tid);
    void post(DWORD tid, QueueEntry entry);
    HANDLE new_handle(HandleObject object);
    // Forgets the handle when it is one of `kind`; false (and nothing
    // forgotten) for any other value.
    bool close_handle(std::uint64_t value, HandleObject::Kind kind);
    std::uint32_t tick() const { return clock.tick_count(); }
};

// Drops the element tree of a window that has gone. Call with `mutex` held.
void uia_window_closed(State& s, HWND window);
// Queues a UI Automation event for the event thread (started on first use).
// Call with `mutex` held.
void raise_uia_event_locked(const std::shared_ptr<State>& state, UiaEvent event);
// Ends the event thread; events still queued are dropped.
void stop_uia_events(State& s);

// The state the facade answers from: the installed Desktop's, or a default.
std::shared_ptr<State> current();
void install(std::shared_ptr<State> state);
void uninstall(const std::shared_ptr<State>& state);

// Whether the calling thread has joined a COM apartment.
bool& thread_in_apartment();

// The calling thread's simulated thread id (made on first use).
DWORD current_tid();
// Records that the calling thread has a message queue in `state`, so that the
// queue, hooks and windows go when the thread ends.
void note_thread_uses(const std::shared_ptr<State>& state);

// Input as the devices (or SendInput) give it: stamped with the current tick
// and handed to the low-level hooks and Raw Input registrations in force.
// Call with `mutex` held.
void mouse_input(State& s, USHORT button_flags, POINT at, Source source);
void keyboard_input(State& s, const RAWKEYBOARD& key, HANDLE device);
// Keeps the keys held and posts WM_HOTKEY when a key goes down with the
// modifiers of a registered combination held. Call with `mutex` held.
void hotkey_key_stroke(State& s, UINT vk, bool up);
// Raises a WinEvent for the out-of-context hooks that want it.
void deliver_win_event(State& s, DWORD event, HWND hwnd, LONG id_object, LONG id_child);

// ASCII case folding for class, key and path names.
std::u16string fold(std::u16string_view text);
bool equal_folded(std::u16string_view a, std::u16string_view b);
std::u16string wide(std::string_view utf8);
std::string narrow(std::u16string_view utf16);
std::u16string from_wide_arg(LPCWSTR text);  // null gives ""
// Copies like GetClassNameW: at most max - 1 units and a NUL; answers the units copied.
int copy_out(std::u16string_view text, LPWSTR buffer, int max_count);

bool contains(const RECT& r, POINT p);

// Registry keys: a root (HKLM, HKCU or an open key handle) and a path below it.
RegistryKey* root_key(State& s, HKEY key);
RegistryKey* walk(RegistryKey* key, std::u16string_view path, bool create);

}  // namespace pavix::win32::sim::detail
