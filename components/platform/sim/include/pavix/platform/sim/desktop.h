#pragma once
// The simulated desktop behind pavix::win32 on Linux.
//
// A Desktop is the whole Windows session the facade answers from: processes
// with their tokens, windows with z-order, styles, owners and children,
// monitors with their display configuration, input devices, per-thread
// message queues, hooks, Raw Input, a keyboard layout, version resources, the
// input desktop, the registry, named pipes, the package identity of this
// process, the Windows Runtime classes the program calls (an OCR engine
// that answers scripted lines, else the words the screen showed, start-up
// tasks, installed apps) and UI Automation (element trees below the windows,
// cached and current reads, patterns, and events delivered on a thread of the
// desktop's own). The screen's pixels are drawn from the windows, back to
// front: a frame and a title bar with the title for a window with a caption,
// its background and text, and the controls of its element tree (buttons,
// fields with their value, list and menu items, cells ...) with their names
// in DejaVu Sans; a layered window lets what lies below show through it.
// Tests build what they need, inject input and read what the code under test
// did; the facade functions called from any thread see the same desktop.
//
// One Desktop is installed at a time: constructing one makes it the one the
// facade answers from, destroying it restores an empty default. Threads that
// use the facade must have ended before their Desktop is destroyed.
//
// Time stands still unless advance() moves it: input is stamped with the
// desktop's tick, and facade calls that wait (a message sent to a window that
// is busy) move the clock by the time they would have waited. A UI
// Automation member can also be made to wait until the test moves the clock,
// so that another thread's deadline passes first.
//
// Strict answers: like Windows, a call that fails, one that succeeds with
// nothing, and one that answers a value are three different results, and
// fail() makes any call fail on request.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pavix/platform/clock.h"
#include "pavix/platform/win32.h"

namespace pavix::win32::sim {

namespace detail {
struct State;
}

struct ProcessDesc {
    std::string exe_path = R"(C:\Program Files\Sim\app.exe)";
    bool elevated = false;
    bool can_open = true;        // OpenProcess succeeds
    bool token_readable = true;  // OpenProcessToken and GetTokenInformation succeed
    std::string user_sid = "S-1-5-21-1000-2000-3000-1001";
    DWORD session_id = 1;           // ProcessIdToSessionId
    std::string app_user_model_id;  // empty: not a packaged app
    bool ended = false;             // the process has exited: it cannot be opened, SMTO_ERRORONEXIT sends fail
};

// A rectangle of a window (screen pixels, logical coordinates of the window)
// and what WM_NCHITTEST answers there; the first region that holds the point wins.
struct HitRegion {
    RECT rect;
    LRESULT code;
};

struct WindowDesc {
    std::string class_name = "SimWindow";
    std::string title;
    RECT bounds{};  // screen pixels, also for child windows
    DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    DWORD ex_style = 0;
    DWORD pid = 0;     // 0: the desktop's application process
    DWORD thread = 0;  // 0: the process's main thread
    HWND parent{};     // set: a child window of this window
    HWND owner{};
    int control_id = 0;
    bool cloaked = false;
    std::optional<RECT> frame;  // DWMWA_EXTENDED_FRAME_BOUNDS; default: bounds
    bool dwm_fails = false;     // every DwmGetWindowAttribute fails
    std::vector<HitRegion> hit_regions;
    LRESULT hit_default = HTCLIENT;                 // inside the bounds, outside every region
    bool hung = false;                              // Windows counts it as not responding
    std::optional<std::uint32_t> answers_after_ms;  // busy for this long (nullopt: answers at once)
    double dpi_scale = 1.0;                         // a logical point is the physical one divided by this
    bool dpi_conversion_fails = false;
    // Colours are RGBA, little-endian. Set: the window shows as a block of
    // this colour and nothing else (no frame, title or controls), which is
    // what tests of masking look for.
    std::optional<std::uint32_t> colour;
    bool patterned = false;                 // a colour block shows lines of dark "text" blocks (benchmarks)
    std::uint32_t background = 0xFFFFFFFF;  // of a drawn window's client area
    std::string text;                       // drawn in its client area, one line per line break
    bool enumerated = true;                 // EnumWindows reports it (immersive shell surfaces it does not)
};

struct GuiThreadDesc {
    HWND active{};
    HWND focus{};
    HWND capture{};
    HWND menu_owner{};
    HWND caret{};
    RECT caret_rect{};
};

struct MonitorDesc {
    RECT bounds{0, 0, 1920, 1080};
    std::optional<RECT> work;  // default: bounds
    bool primary = false;
    std::string device = R"(\\.\DISPLAY1)";
    UINT dpi = 96;
    // The target's friendly name in the display configuration (the monitor
    // model); nullopt: the configuration has no active path for this monitor.
    std::optional<std::string> friendly_name;
};

// A digitizer's axis as its HID descriptor states it.
struct AxisDesc {
    USHORT bit_size = 16;
    LONG logical_min = 0;
    LONG logical_max = 32767;
    bool as_range = false;  // described by a usage range capability holding the usage
};

// One contact collection of a digitizer report: a tip switch, an optional
// contact identifier and the two axes. Its link collection number is its
// position in DigitizerDesc::collections plus one.
struct ContactCollectionDesc {
    AxisDesc x;
    AxisDesc y;
    bool tip_switch = true;
    bool contact_id = true;
};

struct DigitizerDesc {
    USHORT usage = 0x04;  // 0x04 touch screen, 0x02 pen (usage page 0x0D)
    std::vector<ContactCollectionDesc> collections{ContactCollectionDesc{}};
    RECT display{0, 0, 1920, 1080};  // GetPointerDeviceRects' display rectangle
    DWORD orientation = DISPLAYCONFIG_ROTATION_IDENTITY;
    bool preparsed_fails = false;
    bool rects_fail = false;
    bool device_info_fails = false;
};

// One contact inside a digitizer report, in the device's logical units.
struct ReportContact {
    std::size_t collection = 0;  // index into DigitizerDesc::collections
    ULONG id = 0;
    LONG x = 0;
    LONG y = 0;
    bool tip = true;
};
using DigitizerReport = std::vector<ReportContact>;

enum class Button { left, right, middle };

// Where a mouse or key event comes from: a physical device, or injected by a
// program (SendInput), which Raw Input reports without a device.
struct Source {
    bool injected = false;
    HANDLE device{};  // default: the desktop's mouse or keyboard
};

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    static RegistryValue sz(std::string_view text, DWORD type = REG_SZ);
    static RegistryValue dword(DWORD value);
    static RegistryValue dword_big_endian(DWORD value);
    static RegistryValue qword(std::uint64_t value);
    static RegistryValue multi_sz(const std::vector<std::string>& texts);
    static RegistryValue binary(std::vector<BYTE> bytes);
};

// A program start the desktop was asked for (CreateProcessW), as given.
struct StartedProcess {
    std::string application;  // lpApplicationName, "" when null
    std::string command_line;
    std::string current_directory;  // "" when null
};

// What Simple MAPI does on a test desktop.
struct MailClient {
    enum class Kind {
        missing,           // mapi32.dll cannot be loaded
        no_send_function,  // it loads, but has no MAPISendMailW
        answers,           // MAPISendMailW answers `answer`
    };
    Kind kind = Kind::missing;
    ULONG answer = SUCCESS_SUCCESS;
};

// One MessageBoxW call, as given; the box is answered IDOK at once.
struct MessageBoxCall {
    HWND owner{};
    std::string title;
    std::string text;
    UINT style = 0;
};

// One CreateFileW call, as given.
struct FileOpen {
    std::string name;
    ACCESS_MASK access = 0;
    DWORD share_mode = 0;
    bool security_attributes = false;  // given (not null)
    DWORD creation = 0;
    DWORD flags = 0;
    bool template_file = false;  // given (not null)
};

// How a marked path looks to FindFirstFileW: a cloud files placeholder of a
// sync client. The sim's convention: a placeholder has the reparse tag
// IO_REPARSE_TAG_CLOUD and the attribute FILE_ATTRIBUTE_REPARSE_POINT, and one
// whose content is not in sync also FILE_ATTRIBUTE_OFFLINE; its
// CfGetPlaceholderStateFromAttributeTag reads the state back from these.
struct CloudPlaceholder {
    bool in_sync = true;
};

// One MAPISendMailW call, with the texts of its message.
struct SentMail {
    struct Recipient {
        ULONG recipient_class = 0;
        std::string name;
        std::string address;
    };
    struct Attachment {
        std::string path;
        std::string file_name;
        ULONG position = 0;
        ULONG flags = 0;
    };
    FLAGS flags = 0;
    LHANDLE session = 0;
    ULONG_PTR ui_param = 0;
    bool has_originator = false;
    bool has_message_type = false;
    bool has_date = false;
    bool has_conversation = false;
    std::string subject;
    std::string body;
    std::vector<Recipient> recipients;
    std::vector<Attachment> attachments;
};

struct VersionInfoDesc {
    // "\VarFileInfo\Translation": (language, code page) pairs; none: no table.
    std::vector<std::pair<WORD, WORD>> translations;
    // "040904b0" -> {"FileDescription" -> "Notepad"}.
    std::map<std::string, std::map<std::string, std::u16string>> strings;
};

// The OCR engine's answer: lines of words with their boxes in pixels of the
// picture. A *_fails flag makes that read of the result fail. Without lines,
// the engine reads a picture that is a grab of the screen (as stored: at its
// size or scaled down) as the words drawn there that it still shows.
struct OcrWordDesc {
    std::string text;
    runtime::Rect box;
    bool box_fails = false;
    bool text_fails = false;
};

struct OcrLineDesc {
    std::vector<OcrWordDesc> words;
    bool words_fail = false;
};

struct OcrDesc {
    bool language_installed = true;  // false: TryCreateFromUserProfileLanguages answers no engine
    UINT32 max_image_dimension = 10000;
    std::vector<OcrLineDesc> lines;
};

// The last picture the OCR engine was given: the bytes the bitmap was made of.
struct OcrPicture {
    std::vector<BYTE> bgra;
    INT width = 0;
    INT height = 0;
};

// --- UI Automation -------------------------------------------------------------
//
// Every visible top-level window has a root element (control type Window; its
// title, class, frame, process and handle as name, class name, bounds,
// process id and native window handle) under the desktop's root element, in
// z-order. Tests hang elements below it; children stand in the order they
// were added, and where siblings overlap the later one lies on top.

// An element of the simulated tree; 0 is no element.
struct ElementId {
    std::uint64_t value = 0;
    constexpr explicit operator bool() const noexcept { return value != 0; }
    friend constexpr bool operator==(ElementId, ElementId) = default;
    friend constexpr auto operator<=>(ElementId, ElementId) = default;
};

// The Grid item pattern: the cell at (row, column) of the grid element.
struct GridItemDesc {
    ElementId grid;
    int row = 0;
    int column = 0;
};

struct ElementDesc {
    CONTROLTYPEID control_type = UIA_CustomControlTypeId;
    std::string localized_control_type;
    std::string name;
    std::string automation_id;
    std::string help_text;
    std::string class_name;
    std::string framework_id;
    std::string aria_role;
    std::string aria_properties;
    bool is_password = false;
    RECT bounds{};  // an element without bounds has the empty rectangle, as on Windows
    DWORD pid = 0;  // 0: the process of the element's window
    HWND native_window;
    bool raw_only = false;  // in the raw view only: the control view looks through it to its children
    ElementId labeled_by;
    std::optional<std::string> value;         // the Value pattern, with this value
    bool read_only = false;                   // the Value pattern's IsReadOnly, the Text pattern's IsReadOnly attribute
    std::optional<std::string> text;          // the Text pattern, with this document text
    std::vector<std::string> visible_text;    // its visible ranges
    std::optional<std::pair<int, int>> grid;  // the Grid pattern: rows, columns
    std::optional<GridItemDesc> grid_item;    // the GridItem pattern
    std::map<PROPERTYID, VARIANT> properties;          // any other property, or a member's value as another kind
    std::map<std::string, VARIANT> custom_properties;  // by programmatic name, readable once registered
    std::vector<PROPERTYID> unreadable;                // every read of these properties fails
};

// A scripted answer of a UI Automation member: an error, a success with
// nothing (no object, VT_EMPTY, an empty text, 0), or an element (for the
// members that answer one).
struct UiaAnswer {
    enum class Kind { error, empty, element };
    Kind kind = Kind::error;
    HRESULT code = E_FAIL;
    std::string description;  // the error information; empty: the system's message
    ElementId element;

    static UiaAnswer error(HRESULT code, std::string description = {});
    static UiaAnswer empty();
    static UiaAnswer found(ElementId element);
};

// How a scripted latency passes: the member moves the desktop's clock on by
// itself, or it waits until the test has moved the clock that far.
enum class Latency { moves_clock, waits_for_clock };

class Desktop {
public:
    struct Options {
        std::uint32_t start_tick = 0x00100000;  // start near 2^32 to cross the wrap
        DWORD own_pid = 4000;
        std::string own_exe = R"(C:\Program Files\Zuvrak\Pavix\pavix.exe)";
        bool default_monitor = true;                   // one primary monitor of 1920 x 1080 at the origin
        std::optional<std::string> package_full_name;  // set: this process runs with package identity
        // Environment, known folders, program starts and Simple MAPI go to
        // the Linux host (the real environment, the XDG folders, xdg-open and
        // xdg-email) instead of this desktop's own tables and records. The
        // desktop the program runs on when no test installed one has this on.
        bool host_shell = false;
    };

    Desktop();
    explicit Desktop(Options options);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // --- Processes, windows, monitors, devices -------------------------------
    [[nodiscard]] DWORD own_pid() const;
    [[nodiscard]] DWORD app_pid() const;  // the default process of windows
    DWORD add_process(ProcessDesc desc);
    // Opens a window on top of its siblings.
    HWND open_window(WindowDesc desc);
    void close_window(HWND hwnd);
    void set_style(HWND hwnd, DWORD style, DWORD ex_style);
    void set_cloaked(HWND hwnd, bool cloaked);
    void set_title(HWND hwnd, std::string_view title);
    // Gives the window to another process (its main thread): what a caller
    // holding an old handle sees once Windows has reused it.
    void set_window_process(HWND hwnd, DWORD pid);
    // Moves `hwnd` in its sibling list to just below `above` (null: to the top).
    void place_below(HWND hwnd, HWND above);
    // The main thread of a process (made on first use).
    DWORD main_thread(DWORD pid);
    DWORD add_thread(DWORD pid);
    void set_gui_thread(DWORD thread, GuiThreadDesc desc);
    // Makes the window the foreground window and raises EVENT_SYSTEM_FOREGROUND.
    void set_foreground(HWND hwnd);
    // Raises any WinEvent as an out-of-context hook sees it.
    void raise_win_event(DWORD event, HWND hwnd, LONG id_object, LONG id_child);
    HMONITOR add_monitor(MonitorDesc desc);
    HANDLE add_digitizer(DigitizerDesc desc);
    [[nodiscard]] HANDLE mouse_device() const;
    [[nodiscard]] HANDLE keyboard_device() const;
    void set_system_metric(int index, int value);
    void set_input_desktop(std::string name, bool can_open = true);
    void add_version_info(std::string_view exe_path, VersionInfoDesc desc);
    // Ends a process: it can no longer be opened.
    void end_process(DWORD pid);
    // The client end of a named pipe whose server end `server_pid` holds.
    HANDLE connect_pipe(DWORD server_pid);
    // A named pipe ("\\.\pipe\...") that `server_pid` serves: CreateFileW
    // opens its client end (a handle as connect_pipe gives). Other names are
    // not found.
    void serve_pipe(std::string_view name, DWORD server_pid);
    [[nodiscard]] std::vector<FileOpen> file_opens() const;
    [[nodiscard]] std::vector<MessageBoxCall> message_boxes() const;
    // What GetKeyState answers for the key (0 until set).
    void set_key_state(int virtual_key, std::int16_t state);

    // --- Windows Runtime ---------------------------------------------------------
    void set_ocr(OcrDesc desc);
    [[nodiscard]] std::optional<OcrPicture> last_ocr_picture() const;
    // A start-up task that the package's manifest declares.
    void add_startup_task(std::string_view task_id, runtime::StartupTaskState state);
    [[nodiscard]] std::optional<runtime::StartupTaskState> startup_task_state(std::string_view task_id) const;
    // An installed packaged app and the display name AppInfo gives it.
    void add_packaged_app(std::string_view app_user_model_id, std::string_view display_name);
    // Calls into the Windows Runtime and COM apartments, all functions together.
    [[nodiscard]] std::size_t runtime_calls() const;
    // Windows Runtime objects not released yet.
    [[nodiscard]] std::size_t live_runtime_objects() const;
    void set_registry_value(HKEY root, std::string_view key_path, std::string_view name, RegistryValue value);
    [[nodiscard]] std::optional<RegistryValue> registry_value(HKEY root, std::string_view key_path,
                                                              std::string_view name) const;

    // --- UI Automation -------------------------------------------------------------
    // Members are named "IUIAutomation.ElementFromPoint",
    // "IUIAutomationElement.get_CachedName", "IUIAutomationTreeWalker.GetParentElement"
    // and so on; creation is "CUIAutomation", "CUIAutomation8" and
    // "CUIAutomationRegistrar"; the delivery of an event to a handler is
    // "IUIAutomationEventHandler.HandleAutomationEvent" and
    // "IUIAutomationFocusChangedEventHandler.HandleFocusChangedEvent" (its
    // latency passes while the call counts as in flight). fail(), calls() and
    // these work on them all.
    [[nodiscard]] ElementId root_element() const;
    // The root element of a top-level window.
    [[nodiscard]] ElementId window_element(HWND window);
    ElementId add_element(ElementId parent, ElementDesc desc);
    void update_element(ElementId element, const std::function<void(ElementDesc&)>& change);
    // Takes the element and its subtree out: references to them fail from now on.
    void remove_element(ElementId element);
    // Gives the element the keyboard focus and raises the focus-changed event.
    void focus_element(ElementId element);
    // Raises an automation event (menu opened, tool tip opened ...) on the element.
    void raise_uia_event(EVENTID event, ElementId element);
    // Waits (in real time, at most `limit`) until every raised event has been
    // handed to the handlers and their calls have returned.
    bool settle_uia_events(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The next calls of the member, after `after` calls, answer these in order.
    void script_uia(std::string_view member, std::vector<UiaAnswer> answers, std::size_t after = 0);
    // Every later call of the member takes this long.
    void delay_uia(std::string_view member, std::chrono::milliseconds duration, Latency latency);
    // A process that stops answering: calls into its elements wait for the
    // client's transaction time-out (IUIAutomation2), then fail with
    // UIA_E_TIMEOUT; a client without one waits until the process answers again.
    void set_uia_hung(DWORD pid, bool hung);
    // UI Automation objects (clients, elements, walkers, patterns ...) not released yet.
    [[nodiscard]] std::size_t live_uia_objects() const;
    // Event handlers registered and not removed.
    [[nodiscard]] std::size_t uia_handlers() const;
    // The id the registrar handed out for a programmatic name. As on Windows
    // an id holds for the whole process, across desktops.
    [[nodiscard]] std::optional<PROPERTYID> registered_property(std::string_view programmatic_name) const;

    // --- Environment, known folders, program starts, mail -------------------------
    // A test desktop starts with an empty environment and knows only the
    // Windows folder (C:\Windows) and the System folder (C:\Windows\System32).
    void set_environment(std::string_view name, std::string_view value);
    // A value as UTF-16 units, so that a test can store an unpaired surrogate.
    void set_environment_units(std::string_view name, std::u16string value);
    void unset_environment(std::string_view name);
    // The running program's path from now on (GetModuleFileNameW).
    void set_own_exe(std::string path);
    // Nothing: the folder is not given.
    void set_known_folder(const KNOWNFOLDERID& id, std::optional<std::string> path);
    // The program runs as this package; nothing: not packaged (the default).
    void set_package_full_name(std::optional<std::string> name);
    // The activation kind a packaged start reports; nothing: the query fails.
    void set_activation_kind(std::optional<int> kind);
    void set_mail_client(MailClient client);
    [[nodiscard]] std::vector<StartedProcess> started_processes() const;
    [[nodiscard]] std::vector<SentMail> sent_mail() const;

    // --- Files --------------------------------------------------------------------
    // FindFirstFileW finds the real file at this path (given as it will be
    // asked for) and reports it as a cloud placeholder; nothing: a plain file again.
    void mark_cloud_placeholder(std::string_view path, std::optional<CloudPlaceholder> placeholder);

    // --- Input ----------------------------------------------------------------
    // Each call stamps its input with the current tick and hands it to the
    // low-level mouse hooks and the Raw Input registrations in force. Buttons
    // are physical: with SM_SWAPBUTTON the right button sends WM_LBUTTONDOWN
    // to hooks, while Raw Input reports the physical button.
    void move_mouse(POINT to, Source source = {});
    void press(Button button, POINT at, Source source = {});
    void release(Button button, POINT at, Source source = {});
    void click(POINT at, Button button = Button::left, Source source = {});
    // One Raw Input mouse report with exactly these button flags (and the hook
    // messages they stand for), at `at`.
    void mouse_report(USHORT button_flags, POINT at, Source source = {});
    // A key stroke: virtual key, scan code, E0 flag.
    void key(USHORT vkey, bool up, USHORT scan = 0, bool extended = false, Source source = {});
    // A character injected as Unicode: VK_PACKET down and up without a device
    // (some Windows versions report VKey 0 for it).
    void type_packet(char16_t character, bool report_vkey_zero = false);
    void touch(HANDLE digitizer, std::vector<DigitizerReport> reports);
    // A digitizer input with these RAWHID fields and report bytes, unchecked.
    void hid_input(HANDLE digitizer, DWORD size_hid, DWORD count, std::vector<BYTE> report_bytes);
    // The bytes of one report of the digitizer, as touch() would send them.
    [[nodiscard]] std::vector<BYTE> digitizer_report(HANDLE digitizer, const DigitizerReport& contacts) const;

    // --- Hotkeys ------------------------------------------------------------------
    // Another program holds the combination (MOD_ bits and a virtual key), as
    // if its thread had registered it: RegisterHotKey of it fails with
    // ERROR_HOTKEY_ALREADY_REGISTERED, and its presses reach no one here.
    void give_hotkey(DWORD pid, UINT modifiers, UINT virtual_key);
    // The combination on the physical keyboard: the modifiers' keys go down,
    // then the key. Pressing it again before releasing it is a key repeat.
    void press_hotkey(UINT modifiers, UINT virtual_key);
    // The key goes up, then the modifiers' keys.
    void release_hotkey(UINT modifiers, UINT virtual_key);
    struct Hotkey {
        DWORD pid = 0;
        HWND hwnd;
        int id = 0;
        UINT modifiers = 0;  // without MOD_NOREPEAT
        UINT virtual_key = 0;
        bool no_repeat = false;
    };
    // Every registered combination, of this process and of others.
    [[nodiscard]] std::vector<Hotkey> hotkeys() const;

    // --- Time and synchronisation ----------------------------------------------
    [[nodiscard]] platform::ManualClock& clock();
    void advance(std::chrono::milliseconds step);
    [[nodiscard]] std::uint32_t tick() const;
    // Waits (in real time, at most `limit`) until every message queue is empty
    // and every thread that took a message is back waiting for the next one.
    bool settle(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // While held, the thread takes nothing from its queue: messages posted to
    // it pile up, so a test can line several up before the thread wakes.
    void hold_messages(DWORD thread, bool hold);
    [[nodiscard]] std::size_t queued_messages(DWORD thread) const;
    // Waits (in real time, at most `limit`) until the thread's queue is gone,
    // which happens when the thread has ended.
    bool wait_thread_gone(DWORD thread, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // --- Scripted failures and call counters -----------------------------------
    // Makes calls of the named facade function fail: skip `after` calls, then
    // fail `times` calls (0: all of them). `code` is the last error for calls
    // that set it, or the answer for those that answer a status (registry:
    // LSTATUS, HidP_: NTSTATUS, DWM and DPI queries: an HRESULT built with
    // HRESULT_FROM_WIN32).
    void fail(std::string_view function, DWORD code, std::size_t after = 0, std::size_t times = 1);
    // Makes every call of the function take this long (the clock moves).
    void delay(std::string_view function, std::chrono::milliseconds duration);
    [[nodiscard]] std::size_t calls(std::string_view function) const;

    // --- Inspection ----------------------------------------------------------------
    [[nodiscard]] std::vector<RAWINPUTDEVICE> raw_input_registrations() const;
    [[nodiscard]] std::size_t low_level_mouse_hooks() const;
    [[nodiscard]] std::size_t win_event_hooks() const;
    [[nodiscard]] bool window_exists(HWND hwnd) const;
    [[nodiscard]] std::size_t open_handles() const;
    // Blocks handed to the caller (ConvertSidToStringSidW) and not yet given
    // back with LocalFree.
    [[nodiscard]] std::size_t local_blocks() const;
    [[nodiscard]] POINT cursor() const;

    [[nodiscard]] detail::State& state() const { return *state_; }

private:
    std::shared_ptr<detail::State> state_;
};

// Sets the OCR engine's answer of the desktop the facade answers from now:
// the installed Desktop, or the host's own desktop of a running program
// (which no test constructs).
void set_current_ocr(OcrDesc desc);

// Moves the clock of that same desktop by `step`: a running program's waits
// on it (the recording's threads, the bar's watchdog) end as time passes.
void advance_current_clock(std::chrono::milliseconds step);

}  // namespace pavix::win32::sim
