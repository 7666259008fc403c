#include "pavix/framework/permissions.h"

#include <algorithm>

namespace pavix::framework {

void PermissionTable::grant(std::string command, std::string identifier, std::vector<std::string> windows) {
    auto& permission = entries_[std::move(command)];
    permission.identifier = std::move(identifier);
    for (auto& window : windows) permission.grants.push_back({std::move(window), GrantContext::local});
}

bool PermissionTable::allows(std::string_view command, std::string_view window, bool local_page) const {
    if (command.starts_with(ops::kStorageService) && command != ops::kStorageService) command = ops::kEventListen;
    auto found = entries_.find(command);
    if (found == entries_.end()) return false;
    return std::ranges::any_of(found->second.grants, [&](const Grant& grant) {
        return grant.context == GrantContext::local && local_page && grant.window == window;
    });
}

std::size_t PermissionTable::grant_count() const {
    std::size_t count = 0;
    for (const auto& [name, permission] : entries_) count += permission.grants.size();
    return count;
}

std::size_t PermissionTable::grant_count(std::string_view window) const {
    std::size_t count = 0;
    for (const auto& [name, permission] : entries_)
        count += std::ranges::count_if(permission.grants, [&](const Grant& g) { return g.window == window; });
    return count;
}

}  // namespace pavix::framework
