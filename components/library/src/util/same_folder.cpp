#include "util/same_folder.h"

#include <vector>

namespace pavix::library {

namespace {

// The components that tell a path apart: its root, then every name except
// the empty ones a trailing or doubled separator gives and ".".
std::vector<Path> significant_components(const Path& path) {
    std::vector<Path> out;
    for (const Path& part : path) {
        if (part.empty() || part == ".") continue;
        out.push_back(part);
    }
    return out;
}

}  // namespace

std::optional<bool> same_resolved_folder(const Path& a, const Path& b, FileSystem& fs) {
    const auto resolved_a = fs.canonical(a);
    if (!resolved_a) return std::nullopt;
    const auto resolved_b = fs.canonical(b);
    if (!resolved_b) return std::nullopt;
    return significant_components(*resolved_a) == significant_components(*resolved_b);
}

bool same_path_components(const Path& a, const Path& b) {
    return significant_components(a) == significant_components(b);
}

}  // namespace pavix::library
