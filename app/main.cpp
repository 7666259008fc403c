// The process entry: the browser link's host mode when the first argument is
// a browser-extension origin, the desktop application otherwise.

#include <cstdio>
#include <string>
#include <vector>

#include "context/context.h"
#include "lib.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (pavix::app::is_browser_host_mode(args)) {
        // The host itself comes with the browser link.
        std::fputs("Pavix: the browser link's host mode is not available in this build.\n", stderr);
        return 1;
    }
    return pavix::app::run(args, pavix::app::generate_context);
}
