#pragma once

#include <string_view>

#include "pavix/framework/app.h"
#include "pavix/framework/invoke.h"

namespace pavix::framework {

// The framework's own page operations ("plugin:event|…", "plugin:window|…",
// "plugin:storage|…").
// Window operations act on the calling window. Answers false for an
// operation it does not know.
bool handle_builtin_operation(App& app, std::string_view service, std::string_view operation, Invoke& call);

}  // namespace pavix::framework
