#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pavix/framework/app.h"
#include "pavix/framework/invoke.h"

namespace pavix::framework {

// The pages' shared local storage: the items of the first page that joined,
// kept up to date with every page's changes. Empty until a page joins.
struct App::PageStorage {
    std::mutex mutex;
    std::optional<std::map<std::string, std::string>> items;  // guarded by mutex
};

// The framework's own page operations ("plugin:event|…", "plugin:window|…",
// "plugin:storage|…").
// Window operations act on the calling window. Answers false for an
// operation it does not know.
bool handle_builtin_operation(App& app, std::string_view service, std::string_view operation, Invoke& call);

}  // namespace pavix::framework
