#pragma once
// A seam for the page's end-to-end tests: with PAVIX_TEST_CONTROL=1 in the
// environment, lines on standard input drive the running application:
//   emit <window label, or *> <event> <payload JSON>
//   dialog <path>     the next open or save dialog answers this path
//   dialog cancel     the next open or save dialog answers as cancelled
//   close <label>     the window manager asks the window to close
//   cut <label>       the bridge ends the window's event streams, as it ends
//                     one whose page is too far behind: the page opens a
//                     new one
//   tray <item id>    the user chooses this tray menu item
//   shown <label>     prints "shown <label> true" or "shown <label> false" on
//                     standard output: whether the window is visible
//   ocr <lines JSON>  the simulated OCR engine answers these lines for every
//                     picture: [[{"text": "...", "box": [x, y, w, h]}, ...], ...]
//                     in pixels (answers are cached: set it before pictures
//                     are first read)
//   advance <ms>      moves the simulated desktop's clock (1 to 60,000 ms),
//                     which stands still otherwise: the recording's threads
//                     and the recording bar's watchdog wait on it
//   fault <kind>      every call of this kind by the library commands' file
//                     system fails with an I/O error from now on (kinds:
//                     metadata, read, list, create, write, flush, close,
//                     flush_folder, rename, create_folder, remove, copy,
//                     canonical, any); CI runs as root, so folders cannot be
//                     made read-only for such a test
//   fault clear       ends every armed fault
//   delay <kind> <ms> every call of this kind by the library commands' file
//                     system first waits <ms> (0 to 60,000; 0 ends it), as on
//                     a slow network share; "fault clear" leaves it
//   quit
// Scripted dialog answers are used in order; with none left a dialog cancels.
// Without the variable nothing reads standard input.
//
// PAVIX_TEST_SCENARIO=<scenario file>, with the test control on, runs the
// application on a simulated desktop built from that file (the format is in
// pavix/platform/sim/scenario.h): its monitors, processes, windows with their
// UI Automation elements, digitizers and registry values are there from the
// start, in place of the empty desktop. Every recording a page starts
// (recorder_start) then gets the file's input played into it, as the
// scenario runner plays it: clicks become the recording's facts, the clock
// moves only as the steps move it, and recorder steps are called as the
// recording bar calls them. Once the input is played, standard output has
// "scenario played", or "scenario failed" when a recorder step was refused or
// the desktop did not settle (the reason on standard error). The file's
// "start" options are not used: the page's own options hold. A file that
// does not load stops the start with a message naming its fault.
//
// PAVIX_CHROMIUM=<program>, with the test control on, is the browser the
// windows open in when there is a display (in place of /usr/bin/chromium):
// a test's own wrapper that lets it reach the real windows' pages.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pavix/framework/app.h"
#include "pavix/framework/plugins/dialog.h"
#include "pavix/library/fs/file_system.h"

namespace pavix::app {

void start_test_control(framework::App& app);

// The simulated desktop of PAVIX_TEST_SCENARIO and the player of its input.
// Made first thing in the run, before anything asks the desktop, and kept
// until the application has ended.
class TestScenario {
public:
    struct Parts;
    explicit TestScenario(std::unique_ptr<Parts> parts);
    ~TestScenario();
    TestScenario(const TestScenario&) = delete;
    TestScenario& operator=(const TestScenario&) = delete;

    // Ends a play under way (its remaining steps go without waits or calls)
    // and waits for it: call once the event loop has ended.
    void end_play();

private:
    std::unique_ptr<Parts> parts_;
};

// The installed scenario desktop; nothing when the test control is off or
// names no scenario; an error naming the file and its fault.
[[nodiscard]] std::expected<std::unique_ptr<TestScenario>, std::string> install_test_scenario();

// The file system the library commands use under the test control: the real
// one behind the seam that "fault" lines arm. None when the test control is off.
[[nodiscard]] library::FileSystem* test_library_file_system();

// The browser of PAVIX_CHROMIUM; none when the test control is off or it is unset.
[[nodiscard]] std::optional<std::filesystem::path> test_chromium();

// The dialog chooser of the test control (answers from the scripted queue),
// or none when the test control is off.
framework::DialogPlugin::Chooser test_dialog_chooser();

}  // namespace pavix::app
