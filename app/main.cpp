// The process entry: the browser link's host mode when the first argument is
// a browser-extension origin, the desktop application otherwise.

#include <span>
#include <string>
#include <vector>

#include "browser_link/host/host.h"
#include "context/context.h"
#include "lib.h"

namespace {

// Host mode starts nothing of the application: no single instance, no log,
// no window, no settings.
int program_entry(std::span<const std::string> args) {
    if (pavix::app::is_browser_host_mode(args)) return pavix::app::run_browser_link_host();
    return pavix::app::run(args, pavix::app::generate_context);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return program_entry(args);
}
