#pragma once
// Scenario files: a simulated desktop and the input to play on it, as JSON,
// so that a whole recording can run on Linux from the command line.
//
//   {
//     "startTick": 4294966000,                          optional
//     "monitors":   [{"bounds": [0, 0, 1920, 1080], "primary": true, "device": "\\\\.\\DISPLAY1", "dpi": 96,
//                     "name": "DELL U2720Q"}],                 the model the display configuration names
//     "processes":  [{"name": "notepad", "exe": "C:\\Windows\\notepad.exe", "elevated": false}],
//     "windows":    [{"name": "editor", "process": "notepad", "class": "Notepad", "title": "notes.txt",
//                     "bounds": [100, 100, 900, 700], "style": 282001408, "exStyle": 0,
//                     "owner": "<window>", "parent": "<window>", "cloaked": false, "hung": false,
//                     "answersAfterMs": 5, "hitTest": [{"rect": [860, 100, 900, 130], "code": "close"}],
//                     "background": "#FFFFFF", "text": "Line one\nLine two",   drawn in its client area
//                     "elements": [<element>, ...]}],         UI Automation elements below the window's own
//     "uia": {"hungProcesses": ["notepad"]},                 programs whose UI Automation does not answer
//     "digitizers": [{"name": "screen", "kind": "touch", "display": [0, 0, 1920, 1080],
//                     "x": {"bits": 16, "min": 0, "max": 1919}, "y": {...}, "contactId": true}],
//     "registry":   {<a registry fixture, below>},
//     "input": [
//       {"click": [120, 110], "button": "left"},   also "press", "release" (button: left, right, middle;
//       {"move": [300, 300]},                       "injected": true for input made by a program)
//       {"wait": 250},                              moves the clock
//       {"key": "A", "up": false},                  a virtual key as a number or a name ("Enter", "Ctrl" ...);
//       {"type": "héllo"},                          without "up": down and up
//       {"touch": "screen", "reports": [[{"id": 1, "x": 500, "y": 400, "tip": true}]]},
//       {"foreground": "editor"},
//       {"focus": "<element>"},                     gives the element the focus (a focus-changed event)
//       {"show": "<element>", "value": "hi", "text": "hi", "visibleText": ["..."]}
//                                                   what the program shows in the element from now on:
//                                                   the members given replace its Value, its document
//                                                   text and its visible ranges (no event is raised)
//       {"uiaEvent": "menuOpened", "element": "<element>"}   also "toolTipOpened"
//       {"recorder": "pause"}                       a recorder control, handed to play()'s callback:
//                                                   pause, resume, captureNow, addShortcut, stop
//     ],
//     "start": {"keys": false, ...}                the recorder's start options, kept as written
//   }
// Other members (say what a player expects the input to make) are not read here.
//
// An element, with every member optional but "ref", the name steps use:
//   {"ref": "save", "controlType": "Button", "name": "Save", "automationId": "btnSave",
//    "className": "Button", "frameworkId": "Win32", "localizedControlType": "button", "helpText": "",
//    "ariaRole": "", "ariaProperties": "", "bounds": [700, 540, 780, 580], "isPassword": false,
//    "rawOnly": false, "value": "text of its Value pattern", "text": "text of its Text pattern",
//    "visibleText": ["the text of each visible range"], "children": [<element>, ...]}
// "controlType" is a name from "Button" to "AppBar" or a number. The screen
// shows each element at its bounds as its control type looks, with its name
// or value.
//
// Windows are opened in file order, each above the ones before it. Style
// defaults to a visible overlapped window; "process" defaults to the
// desktop's application process; names must be unique and refer back.
//
// A registry fixture maps full key paths to their values:
//   {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Zuvrak\\Pavix": {
//      "DefaultLibrary": "D:\\Guides",                        REG_SZ
//      "AutoStart": 1,                                        REG_DWORD
//      "Libraries": ["\\\\server\\guides", "D:\\Guides"],     REG_MULTI_SZ
//      "Limit": {"type": "REG_QWORD", "value": 5000000000},   any type by name;
//      "Blob": {"type": "REG_BINARY", "value": "00ff10"},    binary values in hex
//      "Odd": {"type": "REG_DWORD", "hex": "0d000000000000"}}} raw data of any type
// with the roots HKEY_LOCAL_MACHINE (HKLM) and HKEY_CURRENT_USER (HKCU).

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pavix/platform/sim/desktop.h"

namespace pavix::win32::sim {

struct RegistryEntry {
    HKEY root;
    std::string key_path;
    std::string name;
    RegistryValue value;
};

// The values of a registry fixture, or a message naming where it is wrong.
[[nodiscard]] std::expected<std::vector<RegistryEntry>, std::string> parse_registry_fixture(std::string_view json_text);
// Adds the values of a registry fixture to the desktop's registry; on error
// nothing has been added.
[[nodiscard]] std::expected<void, std::string> load_registry_fixture(Desktop& desktop, std::string_view json_text);

// The options of the desktop the program runs on when no test installed one
// (the host's shell, the running program as its own), for a scenario that
// stands in for it in a whole program.
[[nodiscard]] Desktop::Options host_desktop_options();

class Scenario {
public:
    // Checks the whole file: a scenario that parses builds and plays without errors.
    [[nodiscard]] static std::expected<Scenario, std::string> parse(std::string_view json_text);
    [[nodiscard]] static std::expected<Scenario, std::string> load(const std::filesystem::path& file);

    // Options for the Desktop to build on: `base` with the file's start tick,
    // and without the default monitor when the file lists monitors.
    [[nodiscard]] Desktop::Options options(Desktop::Options base = {}) const;
    // Opens the processes, monitors, windows and digitizers, and fills the registry.
    void build(Desktop& desktop);
    // Injects the input steps in order; "wait" steps move the clock. A
    // recorder step goes to `recorder_step` (skipped without one). After each
    // step `after_step` (when given) runs, say to let the input thread settle.
    void play(Desktop& desktop, const std::function<void()>& after_step = {},
              const std::function<void(std::string_view action)>& recorder_step = {}) const;

    // The member "start" as compact JSON; "{}" when the file has none.
    [[nodiscard]] const std::string& start_options() const noexcept { return start_options_; }

    // What build() made, by the names the file gave.
    [[nodiscard]] HWND window(std::string_view name) const;
    [[nodiscard]] DWORD process(std::string_view name) const;
    [[nodiscard]] HANDLE digitizer(std::string_view name) const;
    [[nodiscard]] ElementId element(std::string_view ref) const;
    [[nodiscard]] std::size_t steps() const noexcept { return steps_.size(); }

    struct NamedWindow {
        std::string name;
        std::string process;
        std::string owner;
        std::string parent;
        WindowDesc desc;
    };
    // An element and where it hangs: below a window's own element, or below
    // an element listed before it.
    struct NamedElement {
        std::string ref;
        std::string window;
        std::string parent;  // empty: the window's own element
        ElementDesc desc;
    };
    struct Step {
        enum class Kind {
            wait,
            move,
            press,
            release,
            click,
            key,
            type,
            touch,
            foreground,
            focus,
            show,
            uia_event,
            recorder
        };
        Kind kind = Kind::wait;
        std::chrono::milliseconds wait{0};
        POINT point{};
        Button button = Button::left;
        Source source{};
        USHORT vkey = 0;
        std::optional<bool> up;  // absent: down and up
        std::u16string text;
        std::string target;  // digitizer, window or element name; the recorder action
        std::vector<DigitizerReport> reports;
        EVENTID event = 0;
        // show: what replaces the element's Value, document text and visible ranges
        std::optional<std::string> value;
        std::optional<std::string> document;
        std::optional<std::vector<std::string>> visible_text;
    };

private:
    std::optional<std::uint32_t> start_tick_;
    std::string start_options_ = "{}";
    std::vector<MonitorDesc> monitors_;
    std::vector<std::pair<std::string, ProcessDesc>> processes_;
    std::vector<NamedWindow> windows_;
    std::vector<NamedElement> elements_;
    std::vector<std::string> hung_processes_;
    std::vector<std::pair<std::string, DigitizerDesc>> digitizers_;
    std::vector<RegistryEntry> registry_;
    std::vector<Step> steps_;

    std::map<std::string, HWND, std::less<>> built_windows_;
    std::map<std::string, DWORD, std::less<>> built_processes_;
    std::map<std::string, HANDLE, std::less<>> built_digitizers_;
    std::map<std::string, ElementId, std::less<>> built_elements_;
};

}  // namespace pavix::win32::sim
