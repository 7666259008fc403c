#pragma once
// The one-time setup on the event-loop thread.

#include <expected>
#include <string>

#include "pavix/framework/app.h"

namespace pavix::app {

// Builds one window from each window entry of the configuration, in list
// order ("main" hidden on a "--minimized" start), and tells where the page is
// served when no window can open.
std::expected<void, std::string> setup_app(framework::App& app);

}  // namespace pavix::app
