// The Desktop: building the simulated session, injecting input, scripting.

#include "pavix/platform/sim/desktop.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "hid.h"
#include "state.h"

namespace pavix::win32::sim {

using detail::State;

namespace {

constexpr std::size_t kKeptRawInputs = 4096;

detail::Window& must_find(State& s, HWND hwnd) {
    detail::Window* w = s.window(hwnd);
    if (!w) throw std::invalid_argument("no such window");
    return *w;
}

// Stores one Raw Input record and posts WM_INPUT to the registered window.
void deliver_raw(State& s, USHORT usage_page, USHORT usage, std::vector<BYTE> record) {
    const auto reg = std::find_if(s.registrations.begin(), s.registrations.end(), [&](const RAWINPUTDEVICE& r) {
        return r.usUsagePage == usage_page && r.usUsage == usage;
    });
    if (reg == s.registrations.end()) return;
    const detail::Window* target = s.window(reg->hwndTarget);
    if (!target) return;
    const detail::Window* fg = s.window(s.foreground);
    const WPARAM code = fg && fg->pid == s.own_pid ? RIM_INPUT : RIM_INPUTSINK;
    std::memcpy(record.data() + offsetof(RAWINPUTHEADER, wParam), &code, sizeof code);
    const std::uint64_t handle = s.next_raw_input++;
    s.raw_inputs.emplace(handle, std::move(record));
    while (s.raw_inputs.size() > kKeptRawInputs) s.raw_inputs.erase(s.raw_inputs.begin());
    s.post(target->tid, MSG{target->hwnd, WM_INPUT, code, static_cast<LPARAM>(handle), s.tick(), s.cursor});
}

std::vector<BYTE> raw_record(DWORD type, HANDLE device, const void* body, std::size_t body_size) {
    std::vector<BYTE> record(sizeof(RAWINPUTHEADER) + body_size);
    RAWINPUTHEADER header;
    header.dwType = type;
    header.dwSize = static_cast<DWORD>(record.size());
    header.hDevice = device;
    std::memcpy(record.data(), &header, sizeof header);
    std::memcpy(record.data() + sizeof header, body, body_size);
    return record;
}

void deliver_mouse_hooks(State& s, UINT message, POINT at, bool injected) {
    for (const auto& hook : s.hooks) {
        if (hook.kind != WH_MOUSE_LL) continue;
        MSLLHOOKSTRUCT data;
        data.pt = at;
        data.flags = injected ? LLMHF_INJECTED : 0;
        data.time = s.tick();
        s.post(hook.tid, detail::HookCall{hook.hook, hook.proc, message, data});
    }
}

// The hook messages (logical buttons) that one raw report's flags stand for.
std::vector<UINT> hook_messages(USHORT flags, bool swapped) {
    const UINT left_down = swapped ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    const UINT left_up = swapped ? WM_RBUTTONUP : WM_LBUTTONUP;
    const UINT right_down = swapped ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    const UINT right_up = swapped ? WM_LBUTTONUP : WM_RBUTTONUP;
    std::vector<UINT> messages;
    if (flags & RI_MOUSE_LEFT_BUTTON_UP) messages.push_back(left_up);
    if (flags & RI_MOUSE_RIGHT_BUTTON_UP) messages.push_back(right_up);
    if (flags & RI_MOUSE_MIDDLE_BUTTON_UP) messages.push_back(WM_MBUTTONUP);
    if (flags & RI_MOUSE_LEFT_BUTTON_DOWN) messages.push_back(left_down);
    if (flags & RI_MOUSE_RIGHT_BUTTON_DOWN) messages.push_back(right_down);
    if (flags & RI_MOUSE_MIDDLE_BUTTON_DOWN) messages.push_back(WM_MBUTTONDOWN);
    return messages;
}

USHORT down_flag(Button b) {
    return b == Button::left    ? RI_MOUSE_LEFT_BUTTON_DOWN
           : b == Button::right ? RI_MOUSE_RIGHT_BUTTON_DOWN
                                : RI_MOUSE_MIDDLE_BUTTON_DOWN;
}

USHORT up_flag(Button b) {
    return b == Button::left    ? RI_MOUSE_LEFT_BUTTON_UP
           : b == Button::right ? RI_MOUSE_RIGHT_BUTTON_UP
                                : RI_MOUSE_MIDDLE_BUTTON_UP;
}

}  // namespace

namespace detail {

void deliver_win_event(State& s, DWORD event, HWND hwnd, LONG id_object, LONG id_child) {
    const detail::Window* w = s.window(hwnd);
    const DWORD pid = w ? w->pid : 0;
    const DWORD tid = w ? w->tid : 0;
    for (const auto& hook : s.win_event_hooks) {
        if (event < hook.event_min || event > hook.event_max) continue;
        if (hook.pid_filter && hook.pid_filter != pid) continue;
        if (hook.tid_filter && hook.tid_filter != tid) continue;
        if ((hook.flags & WINEVENT_SKIPOWNPROCESS) && pid == s.own_pid) continue;
        if ((hook.flags & WINEVENT_SKIPOWNTHREAD) && tid == hook.tid) continue;
        s.post(hook.tid, detail::WinEventCall{hook.hook, hook.proc, event, hwnd, id_object, id_child, tid, s.tick()});
    }
}

void mouse_input(State& s, USHORT flags, POINT at, Source source) {
    const POINT from = s.cursor;
    s.cursor = at;
    s.last_input_tick = s.tick();
    const bool swapped = s.metrics.count(SM_SWAPBUTTON) && s.metrics[SM_SWAPBUTTON] != 0;
    if (at != from && flags == 0) deliver_mouse_hooks(s, WM_MOUSEMOVE, at, source.injected);
    for (UINT message : hook_messages(flags, swapped)) deliver_mouse_hooks(s, message, at, source.injected);
    RAWMOUSE mouse;
    mouse.usButtonFlags = flags;
    mouse.lLastX = at.x - from.x;
    mouse.lLastY = at.y - from.y;
    const HANDLE device = source.injected ? HANDLE{} : (source.device ? source.device : s.mouse);
    deliver_raw(s, 0x01, 0x02, raw_record(RIM_TYPEMOUSE, device, &mouse, sizeof mouse));
}

void keyboard_input(State& s, const RAWKEYBOARD& key, HANDLE device) {
    s.last_input_tick = s.tick();
    if (key.VKey != VK_PACKET && key.VKey != 0) hotkey_key_stroke(s, key.VKey, (key.Flags & RI_KEY_BREAK) != 0);
    deliver_raw(s, 0x01, 0x06, raw_record(RIM_TYPEKEYBOARD, device, &key, sizeof key));
}

}  // namespace detail

RegistryValue RegistryValue::sz(std::string_view text, DWORD type) {
    const std::u16string wide = detail::wide(text) + u'\0';
    RegistryValue v{type, std::vector<BYTE>(wide.size() * 2)};
    std::memcpy(v.data.data(), wide.data(), v.data.size());
    return v;
}

RegistryValue RegistryValue::dword(DWORD value) {
    RegistryValue v{REG_DWORD, std::vector<BYTE>(4)};
    std::memcpy(v.data.data(), &value, 4);
    return v;
}

RegistryValue RegistryValue::dword_big_endian(DWORD value) {
    return RegistryValue{REG_DWORD_BIG_ENDIAN,
                         {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
                          static_cast<BYTE>(value)}};
}

RegistryValue RegistryValue::qword(std::uint64_t value) {
    RegistryValue v{REG_QWORD, std::vector<BYTE>(8)};
    std::memcpy(v.data.data(), &value, 8);
    return v;
}

RegistryValue RegistryValue::multi_sz(const std::vector<std::string>& texts) {
    std::u16string all;
    for (const auto& t : texts) all += detail::wide(t) + u'\0';
    all += u'\0';
    RegistryValue v{REG_MULTI_SZ, std::vector<BYTE>(all.size() * 2)};
    std::memcpy(v.data.data(), all.data(), v.data.size());
    return v;
}

RegistryValue RegistryValue::binary(std::vector<BYTE> bytes) { return RegistryValue{REG_BINARY, std::move(bytes)}; }

Desktop::Desktop() : Desktop(Options{}) {}

Desktop::Desktop(Options options) : state_(std::make_shared<State>(options)) { detail::install(state_); }

Desktop::~Desktop() {
    detail::stop_uia_events(*state_);
    {
        // A thread still waiting for messages would wait forever: let it end.
        std::scoped_lock lock(state_->mutex);
        for (auto& [tid, queue] : state_->queues)
            queue.entries.push_back(MSG{HWND{}, WM_QUIT, 0, 0, state_->tick(), state_->cursor});
        state_->changed.notify_all();
    }
    detail::uninstall(state_);
}

DWORD Desktop::own_pid() const { return state_->own_pid; }
DWORD Desktop::app_pid() const { return state_->app_pid; }

DWORD Desktop::add_process(ProcessDesc desc) {
    std::scoped_lock lock(state_->mutex);
    const DWORD pid = state_->next_pid;
    state_->next_pid += 4;
    state_->processes[pid] = detail::Process{pid, std::move(desc), 0};
    return pid;
}

HWND Desktop::open_window(WindowDesc desc) {
    State& s = *state_;
    std::scoped_lock lock(s.mutex);
    const DWORD pid = desc.pid ? desc.pid : s.app_pid;
    if (!s.processes.count(pid)) throw std::invalid_argument("no such process");
    detail::Window w;
    w.hwnd = HWND{s.next_hwnd};
    s.next_hwnd += 2;
    w.class_name = detail::wide(desc.class_name);
    w.title = detail::wide(desc.title);
    w.style = desc.style;
    w.ex_style = desc.ex_style;
    w.pid = pid;
    w.tid = desc.thread ? desc.thread : s.main_thread_of(pid);
    s.thread_info(w.tid, pid);
    if (desc.parent) {
        (void)must_find(s, desc.parent);
        w.parent = desc.parent;
    }
    w.owner = desc.owner;
    w.rect = desc.bounds;
    w.frame = desc.frame;
    w.dwm_fails = desc.dwm_fails;
    w.cloaked = desc.cloaked;
    w.control_id = desc.control_id;
    w.hit_regions = std::move(desc.hit_regions);
    w.hit_default = desc.hit_default;
    w.hung = desc.hung;
    w.answers_after_ms = desc.answers_after_ms;
    w.dpi_scale = desc.dpi_scale;
    w.dpi_conversion_fails = desc.dpi_conversion_fails;
    w.colour = desc.colour.value_or(desc.background);
    w.plain = desc.colour.has_value();
    w.patterned = desc.patterned;
    w.text = std::move(desc.text);
    w.enumerated = desc.enumerated;
    const HWND hwnd = w.hwnd;
    auto& list = s.siblings_of(w);
    list.insert(list.begin(), hwnd);
    s.windows.emplace(hwnd, std::move(w));
    return hwnd;
}

void Desktop::close_window(HWND hwnd) {
    std::scoped_lock lock(state_->mutex);
    state_->destroy_window_locked(hwnd);
}

void Desktop::set_style(HWND hwnd, DWORD style, DWORD ex_style) {
    std::scoped_lock lock(state_->mutex);
    auto& w = must_find(*state_, hwnd);
    w.style = style;
    w.ex_style = ex_style;
}

void Desktop::set_cloaked(HWND hwnd, bool cloaked) {
    std::scoped_lock lock(state_->mutex);
    must_find(*state_, hwnd).cloaked = cloaked;
}

void Desktop::set_title(HWND hwnd, std::string_view title) {
    std::scoped_lock lock(state_->mutex);
    must_find(*state_, hwnd).title = detail::wide(title);
}

void Desktop::set_window_process(HWND hwnd, DWORD pid) {
    std::scoped_lock lock(state_->mutex);
    auto& w = must_find(*state_, hwnd);
    if (!state_->processes.count(pid)) throw std::invalid_argument("no such process");
    w.pid = pid;
    w.tid = state_->main_thread_of(pid);
}

void Desktop::place_below(HWND hwnd, HWND above) {
    std::scoped_lock lock(state_->mutex);
    auto& list = state_->siblings_of(must_find(*state_, hwnd));
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    auto at = above ? std::find(list.begin(), list.end(), above) : list.end();
    list.insert(at == list.end() ? list.begin() : at + 1, hwnd);
}

DWORD Desktop::main_thread(DWORD pid) {
    std::scoped_lock lock(state_->mutex);
    return state_->main_thread_of(pid);
}

DWORD Desktop::add_thread(DWORD pid) {
    std::scoped_lock lock(state_->mutex);
    const DWORD tid = state_->next_foreign_tid;
    state_->next_foreign_tid += 4;
    state_->thread_info(tid, pid);
    return tid;
}

void Desktop::set_gui_thread(DWORD thread, GuiThreadDesc desc) {
    std::scoped_lock lock(state_->mutex);
    auto it = state_->threads.find(thread);
    if (it == state_->threads.end()) throw std::invalid_argument("no such thread");
    it->second.gui = desc;
}

void Desktop::set_foreground(HWND hwnd) {
    std::scoped_lock lock(state_->mutex);
    state_->foreground = hwnd;
    deliver_win_event(*state_, EVENT_SYSTEM_FOREGROUND, hwnd, OBJID_WINDOW, CHILDID_SELF);
}

void Desktop::raise_win_event(DWORD event, HWND hwnd, LONG id_object, LONG id_child) {
    std::scoped_lock lock(state_->mutex);
    deliver_win_event(*state_, event, hwnd, id_object, id_child);
}

HMONITOR Desktop::add_monitor(MonitorDesc desc) {
    std::scoped_lock lock(state_->mutex);
    const HMONITOR handle{state_->next_monitor++};
    state_->monitors.push_back({handle, std::move(desc)});
    return handle;
}

HANDLE Desktop::add_digitizer(DigitizerDesc desc) {
    std::scoped_lock lock(state_->mutex);
    const HANDLE handle{state_->next_device++};
    detail::Device device;
    device.type = RIM_TYPEHID;
    device.usage_page = 0x0D;
    device.usage = desc.usage;
    device.preparsed = detail::encode_preparsed(detail::layout_of(desc));
    device.digitizer = std::move(desc);
    state_->devices[handle] = std::move(device);
    return handle;
}

HANDLE Desktop::mouse_device() const { return state_->mouse; }
HANDLE Desktop::keyboard_device() const { return state_->keyboard; }

void Desktop::set_system_metric(int index, int value) {
    std::scoped_lock lock(state_->mutex);
    state_->metrics[index] = value;
}

void Desktop::set_input_desktop(std::string name, bool can_open) {
    std::scoped_lock lock(state_->mutex);
    state_->input_desktop = std::move(name);
    state_->input_desktop_opens = can_open;
}

void Desktop::add_version_info(std::string_view exe_path, VersionInfoDesc desc) {
    std::scoped_lock lock(state_->mutex);
    state_->version_infos[detail::fold(detail::wide(exe_path))] = std::move(desc);
}

void Desktop::end_process(DWORD pid) {
    std::scoped_lock lock(state_->mutex);
    const auto it = state_->processes.find(pid);
    if (it == state_->processes.end()) throw std::invalid_argument("no such process");
    it->second.desc.ended = true;
}

HANDLE Desktop::connect_pipe(DWORD server_pid) {
    std::scoped_lock lock(state_->mutex);
    return state_->new_handle({detail::HandleObject::Kind::pipe, server_pid, nullptr});
}

void Desktop::serve_pipe(std::string_view name, DWORD server_pid) {
    std::scoped_lock lock(state_->mutex);
    state_->pipes[detail::fold(detail::wide(name))] = server_pid;
}

std::vector<FileOpen> Desktop::file_opens() const {
    std::scoped_lock lock(state_->mutex);
    return state_->file_opens;
}

std::vector<MessageBoxCall> Desktop::message_boxes() const {
    std::scoped_lock lock(state_->mutex);
    return state_->message_boxes;
}

void Desktop::set_key_state(int virtual_key, std::int16_t state) {
    std::scoped_lock lock(state_->mutex);
    state_->key_states[virtual_key] = state;
}

void Desktop::set_ocr(OcrDesc desc) {
    std::scoped_lock lock(state_->mutex);
    state_->ocr = std::move(desc);
}

void set_current_ocr(OcrDesc desc) {
    const std::shared_ptr<detail::State> state = detail::current();
    std::scoped_lock lock(state->mutex);
    state->ocr = std::move(desc);
}

void advance_current_clock(std::chrono::milliseconds step) { detail::current()->clock.advance(step); }

std::optional<OcrPicture> Desktop::last_ocr_picture() const {
    std::scoped_lock lock(state_->mutex);
    return state_->last_ocr_picture;
}

void Desktop::add_startup_task(std::string_view task_id, runtime::StartupTaskState state) {
    std::scoped_lock lock(state_->mutex);
    state_->startup_tasks[detail::wide(task_id)] = state;
}

std::optional<runtime::StartupTaskState> Desktop::startup_task_state(std::string_view task_id) const {
    std::scoped_lock lock(state_->mutex);
    const auto it = state_->startup_tasks.find(detail::wide(task_id));
    if (it == state_->startup_tasks.end()) return std::nullopt;
    return it->second;
}

void Desktop::add_packaged_app(std::string_view app_user_model_id, std::string_view display_name) {
    std::scoped_lock lock(state_->mutex);
    state_->packaged_apps[detail::wide(app_user_model_id)] = detail::wide(display_name);
}

std::size_t Desktop::runtime_calls() const {
    std::scoped_lock lock(state_->mutex);
    return state_->runtime_calls;
}

std::size_t Desktop::live_runtime_objects() const {
    std::scoped_lock lock(state_->mutex);
    return state_->live_runtime_objects;
}

void Desktop::set_registry_value(HKEY root, std::string_view key_path, std::string_view name, RegistryValue value) {
    std::scoped_lock lock(state_->mutex);
    detail::RegistryKey* key = detail::walk(detail::root_key(*state_, root), detail::wide(key_path), true);
    if (!key) throw std::invalid_argument("no such registry root");
    const std::u16string wide_name = detail::wide(name);
    for (auto& entry : key->values)
        if (detail::equal_folded(entry.first, wide_name)) {
            entry.second = std::move(value);
            return;
        }
    key->values.emplace_back(wide_name, std::move(value));
}

std::optional<RegistryValue> Desktop::registry_value(HKEY root, std::string_view key_path,
                                                     std::string_view name) const {
    std::scoped_lock lock(state_->mutex);
    detail::RegistryKey* key = detail::walk(detail::root_key(*state_, root), detail::wide(key_path), false);
    if (!key) return std::nullopt;
    const std::u16string wide_name = detail::wide(name);
    for (const auto& entry : key->values)
        if (detail::equal_folded(entry.first, wide_name)) return entry.second;
    return std::nullopt;
}

void Desktop::move_mouse(POINT to, Source source) {
    std::scoped_lock lock(state_->mutex);
    mouse_input(*state_, 0, to, source);
}

void Desktop::press(Button button, POINT at, Source source) {
    std::scoped_lock lock(state_->mutex);
    mouse_input(*state_, down_flag(button), at, source);
}

void Desktop::release(Button button, POINT at, Source source) {
    std::scoped_lock lock(state_->mutex);
    mouse_input(*state_, up_flag(button), at, source);
}

void Desktop::click(POINT at, Button button, Source source) {
    press(button, at, source);
    release(button, at, source);
}

void Desktop::mouse_report(USHORT button_flags, POINT at, Source source) {
    std::scoped_lock lock(state_->mutex);
    mouse_input(*state_, button_flags, at, source);
}

void Desktop::key(USHORT vkey, bool up, USHORT scan, bool extended, Source source) {
    std::scoped_lock lock(state_->mutex);
    RAWKEYBOARD key;
    key.MakeCode = scan;
    key.Flags = static_cast<USHORT>((up ? RI_KEY_BREAK : RI_KEY_MAKE) | (extended ? RI_KEY_E0 : 0));
    key.VKey = vkey;
    key.Message = up ? WM_KEYUP : WM_KEYDOWN;
    const HANDLE device = source.injected ? HANDLE{} : (source.device ? source.device : state_->keyboard);
    keyboard_input(*state_, key, device);
}

void Desktop::give_hotkey(DWORD pid, UINT modifiers, UINT virtual_key) {
    std::scoped_lock lock(state_->mutex);
    if (!state_->processes.count(pid)) throw std::invalid_argument("no such process");
    state_->hotkeys.push_back({pid, state_->main_thread_of(pid), HWND{}, 0,
                               modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN), virtual_key, true});
}

namespace {

// The modifier keys of a combination, in the order they go down.
std::vector<USHORT> modifier_keys(UINT modifiers) {
    std::vector<USHORT> keys;
    if (modifiers & MOD_CONTROL) keys.push_back(VK_CONTROL);
    if (modifiers & MOD_ALT) keys.push_back(VK_MENU);
    if (modifiers & MOD_SHIFT) keys.push_back(VK_SHIFT);
    if (modifiers & MOD_WIN) keys.push_back(VK_LWIN);
    return keys;
}

}  // namespace

void Desktop::press_hotkey(UINT modifiers, UINT virtual_key) {
    for (USHORT vk : modifier_keys(modifiers)) key(vk, false);
    key(static_cast<USHORT>(virtual_key), false);
}

void Desktop::release_hotkey(UINT modifiers, UINT virtual_key) {
    key(static_cast<USHORT>(virtual_key), true);
    auto keys = modifier_keys(modifiers);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) key(*it, true);
}

std::vector<Desktop::Hotkey> Desktop::hotkeys() const {
    std::scoped_lock lock(state_->mutex);
    std::vector<Hotkey> all;
    for (const auto& h : state_->hotkeys) all.push_back({h.pid, h.hwnd, h.id, h.modifiers, h.virtual_key, h.no_repeat});
    return all;
}

void Desktop::type_packet(char16_t character, bool report_vkey_zero) {
    std::scoped_lock lock(state_->mutex);
    for (bool up : {false, true}) {
        RAWKEYBOARD key;
        key.MakeCode = character;
        key.Flags = up ? RI_KEY_BREAK : RI_KEY_MAKE;
        key.VKey = report_vkey_zero ? 0 : VK_PACKET;
        key.Message = up ? WM_KEYUP : WM_KEYDOWN;
        keyboard_input(*state_, key, HANDLE{});
    }
}

void Desktop::touch(HANDLE digitizer, std::vector<DigitizerReport> reports) {
    std::vector<BYTE> bytes;
    DWORD size_hid = 0;
    {
        std::scoped_lock lock(state_->mutex);
        const auto it = state_->devices.find(digitizer);
        if (it == state_->devices.end() || !it->second.digitizer) throw std::invalid_argument("no such digitizer");
        const auto layout = detail::layout_of(*it->second.digitizer);
        size_hid = layout.report_length;
        for (const auto& report : reports) {
            const auto encoded = detail::encode_report(layout, report);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        }
    }
    hid_input(digitizer, size_hid, static_cast<DWORD>(reports.size()), std::move(bytes));
}

void Desktop::hid_input(HANDLE digitizer, DWORD size_hid, DWORD count, std::vector<BYTE> report_bytes) {
    std::scoped_lock lock(state_->mutex);
    const auto it = state_->devices.find(digitizer);
    if (it == state_->devices.end()) throw std::invalid_argument("no such device");
    state_->last_input_tick = state_->tick();
    std::vector<BYTE> body(8 + report_bytes.size());
    std::memcpy(body.data(), &size_hid, 4);
    std::memcpy(body.data() + 4, &count, 4);
    std::memcpy(body.data() + 8, report_bytes.data(), report_bytes.size());
    deliver_raw(*state_, it->second.usage_page, it->second.usage,
                raw_record(RIM_TYPEHID, digitizer, body.data(), body.size()));
}

std::vector<BYTE> Desktop::digitizer_report(HANDLE digitizer, const DigitizerReport& contacts) const {
    std::scoped_lock lock(state_->mutex);
    const auto it = state_->devices.find(digitizer);
    if (it == state_->devices.end() || !it->second.digitizer) throw std::invalid_argument("no such digitizer");
    return detail::encode_report(detail::layout_of(*it->second.digitizer), contacts);
}

platform::ManualClock& Desktop::clock() { return state_->clock; }

void Desktop::advance(std::chrono::milliseconds step) { state_->clock.advance(step); }

std::uint32_t Desktop::tick() const { return state_->tick(); }

bool Desktop::settle(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] {
        return std::all_of(state_->queues.begin(), state_->queues.end(),
                           [](const auto& q) { return q.second.held || (q.second.entries.empty() && !q.second.busy); });
    });
}

void Desktop::hold_messages(DWORD thread, bool hold) {
    std::scoped_lock lock(state_->mutex);
    if (detail::Queue* q = state_->queue_of(thread)) q->held = hold;
    state_->changed.notify_all();
}

std::size_t Desktop::queued_messages(DWORD thread) const {
    std::scoped_lock lock(state_->mutex);
    const auto it = state_->queues.find(thread);
    return it == state_->queues.end() ? 0 : it->second.entries.size();
}

bool Desktop::wait_thread_gone(DWORD thread, std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return !state_->queues.count(thread); });
}

void Desktop::fail(std::string_view function, DWORD code, std::size_t after, std::size_t times) {
    std::scoped_lock lock(state_->mutex);
    auto& script = state_->scripts[std::string(function)];
    script.failing = true;
    script.code = code;
    script.skip = after;
    script.times = times;
}

void Desktop::delay(std::string_view function, std::chrono::milliseconds duration) {
    std::scoped_lock lock(state_->mutex);
    state_->scripts[std::string(function)].delay = duration;
}

std::size_t Desktop::calls(std::string_view function) const {
    std::scoped_lock lock(state_->mutex);
    const auto it = state_->counters.find(function);
    return it == state_->counters.end() ? 0 : it->second;
}

std::vector<RAWINPUTDEVICE> Desktop::raw_input_registrations() const {
    std::scoped_lock lock(state_->mutex);
    return state_->registrations;
}

std::size_t Desktop::low_level_mouse_hooks() const {
    std::scoped_lock lock(state_->mutex);
    return static_cast<std::size_t>(
        std::count_if(state_->hooks.begin(), state_->hooks.end(), [](const auto& h) { return h.kind == WH_MOUSE_LL; }));
}

std::size_t Desktop::win_event_hooks() const {
    std::scoped_lock lock(state_->mutex);
    return state_->win_event_hooks.size();
}

bool Desktop::window_exists(HWND hwnd) const {
    std::scoped_lock lock(state_->mutex);
    return state_->window(hwnd) != nullptr;
}

std::size_t Desktop::open_handles() const {
    std::scoped_lock lock(state_->mutex);
    return state_->handles.size();
}

std::size_t Desktop::local_blocks() const {
    std::scoped_lock lock(state_->mutex);
    return state_->local_blocks.size();
}

POINT Desktop::cursor() const {
    std::scoped_lock lock(state_->mutex);
    return state_->cursor;
}

}  // namespace pavix::win32::sim
