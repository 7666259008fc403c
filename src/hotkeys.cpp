#include "hotkeys.h"

namespace pavix::app {

std::expected<void, std::string> set_up_global_shortcuts(framework::App&) { return {}; }

}  // namespace pavix::app
