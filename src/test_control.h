#pragma once
// A seam for the page's end-to-end tests: with PAVIX_TEST_CONTROL=1 in the
// environment, lines on standard input drive the running application:
//   emit <window label, or *> <event> <payload JSON>
//   dialog <path>     the next open or save dialog answers this path
//   dialog cancel     the next open or save dialog answers as cancelled
//   close <label>     the window manager asks the window to close
//   tray <item id>    the user chooses this tray menu item
//   shown <label>     prints "shown <label> true" or "shown <label> false" on
//                     standard output: whether the window is visible
//   ocr <lines JSON>  the simulated OCR engine answers these lines for every
//                     picture: [[{"text": "...", "box": [x, y, w, h]}, ...], ...]
//                     in pixels (answers are cached: set it before pictures
//                     are first read)
//   quit
// Scripted dialog answers are used in order; with none left a dialog cancels.
// Without the variable nothing reads standard input.

#include "pavix/framework/app.h"
#include "pavix/framework/plugins/dialog.h"

namespace pavix::app {

void start_test_control(framework::App& app);

// The dialog chooser of the test control (answers from the scripted queue),
// or none when the test control is off.
framework::DialogPlugin::Chooser test_dialog_chooser();

}  // namespace pavix::app
