#pragma once
// A seam for the page's end-to-end tests: with PAVIX_TEST_CONTROL=1 in the
// environment, lines on standard input drive the running application:
//   emit <window label, or *> <event> <payload JSON>
//   quit
// Without the variable nothing reads standard input.

#include "pavix/framework/app.h"

namespace pavix::app {

void start_test_control(framework::App& app);

}  // namespace pavix::app
